#pragma once

// Every report a driver gives of its two motion vectors, in order, heard on a connection of
// the test's own that asks for those two properties alone (so that nothing else the driver
// says, however it is written, comes down it). What a driver answered to one stop is among
// the reports since it went out; the vectors' last state, which indi_getprop reads, may be
// the answer to a later one.

#include "tests/support/indi/indi_stream_parser.h"

#include <QString>
#include <QVector>

struct MotionReport {
    bool west_east = false; // TELESCOPE_MOTION_WE, else TELESCOPE_MOTION_NS
    QString state;          // "Idle", "Ok", "Busy", "Alert"
    bool any_on = false;
};

class MotionWatch {
public:
    MotionWatch() = default;
    ~MotionWatch();
    MotionWatch(const MotionWatch&) = delete;
    MotionWatch& operator=(const MotionWatch&) = delete;

    // Connects to 127.0.0.1:`port` and asks for `device`'s motion vectors.
    bool open(int port, const QString& device);
    // From now on: what came so far is read and dropped.
    void mark();
    // The reports since the last mark(), read off the connection without waiting.
    QVector<MotionReport> since_mark();

private:
    void read_what_came();

    int fd_ = -1;
    IndiStreamParser parser_;
    QVector<MotionReport> reports_;
};

// Whether `reports` hold the driver's confirmation of a stop of the axis: every switch off
// on a vector that is not Alert.
bool stop_confirmed_in(const QVector<MotionReport>& reports, bool west_east);
