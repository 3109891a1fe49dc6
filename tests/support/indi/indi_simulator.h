#pragma once

// Debian's INDI server running its telescope simulator on a free loopback port, for tests
// that need a real mount to answer. Only the server this object started is stopped, by
// its process id, when the object goes away.

#include "tests/support/process/test_process.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class IndiSimulator {
public:
    static constexpr char DEVICE[] = "Telescope Simulator";

    // Empty when indiserver and its tools are installed; otherwise what is missing.
    static QString missing_tools();

    IndiSimulator() = default;
    ~IndiSimulator();
    IndiSimulator(const IndiSimulator&) = delete;
    IndiSimulator& operator=(const IndiSimulator&) = delete;

    // Starts the server and connects the simulated mount; false with `*error` set when
    // it does not come up.
    bool start(QString* error);
    void stop();
    int port() const { return port_; }

    // The value of one element, e.g. "TELESCOPE_SLEW_RATE.3x"; empty when not read.
    QString get(const QString& property_element) const;
    // Several elements, e.g. "TELESCOPE_MOTION_WE.MOTION_WEST", in one reading, by name;
    // empty when not read. Named whole: with a "*" the tool waits out its time-out.
    QMap<QString, QString> get_all(const QStringList& property_elements) const;
    // Sets one element, e.g. "CONNECTION.CONNECT=On".
    bool set(const QString& assignment) const;

private:
    bool run_tool(const QString& tool_name, const QStringList& arguments, QString* output) const;

    // Also the driver's home: it keeps its configuration and park state under ~/.indi, and
    // a home of its own that starts empty means that no test inherits another's parked
    // mount or leaves one behind in the user's.
    QTemporaryDir socket_dir_;
    TestProcess server_;
    int port_ = 0;
};
