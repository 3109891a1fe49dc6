#pragma once

// Debian's INDI server running its telescope simulator, or one of its drivers for real
// mounts in the driver's own simulation mode, on a free loopback port, for tests that need
// a real mount to answer. Only the server this object started is stopped, by its process
// id, when the object goes away.

#include "tests/support/process/test_process.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>

// The driver a server runs: its program, the name of its device, and whether it is put into
// its simulation mode (SIMULATION.ENABLE=On) before it connects, as a driver for a real
// mount must be to run without one.
struct IndiDriver {
    QString program;
    QString device;
    bool simulation = false;
};

class IndiSimulator {
public:
    static constexpr char DEVICE[] = "Telescope Simulator";
    // Debian's telescope simulator, which needs no simulation mode: it is one.
    static IndiDriver telescope_simulator();

    // Empty when indiserver and its tools are installed; otherwise what is missing.
    static QString missing_tools();

    explicit IndiSimulator(IndiDriver driver = telescope_simulator());
    ~IndiSimulator();
    IndiSimulator(const IndiSimulator&) = delete;
    IndiSimulator& operator=(const IndiSimulator&) = delete;

    // Starts the server and connects the simulated mount; false with `*error` set when
    // it does not come up.
    bool start(QString* error);
    void stop();
    int port() const { return port_; }
    const IndiDriver& driver() const { return driver_; }

    // The value of one element, e.g. "TELESCOPE_SLEW_RATE.3x"; empty when not read.
    QString get(const QString& property_element) const;
    // Several elements, e.g. "TELESCOPE_MOTION_WE.MOTION_WEST", in one reading, by name;
    // empty when not read. Named whole: with a "*" the tool waits out its time-out.
    QMap<QString, QString> get_all(const QStringList& property_elements) const;
    // Sets one element, e.g. "CONNECTION.CONNECT=On".
    bool set(const QString& assignment) const;

private:
    bool run_tool(const QString& tool_name, const QStringList& arguments, QString* output) const;
    // Sets `assignment` once the driver has defined its property, or until `limit`.
    bool set_when_defined(const QString& assignment, std::chrono::steady_clock::time_point limit);
    // Sets the switch `element` on and waits until the driver reads it back so, or `limit`.
    bool switched_on(const QString& element, std::chrono::steady_clock::time_point limit);

    IndiDriver driver_;

    // Also the driver's home: it keeps its configuration and park state under ~/.indi, and
    // a home of its own that starts empty means that no test inherits another's parked
    // mount or leaves one behind in the user's.
    QTemporaryDir socket_dir_;
    TestProcess server_;
    int port_ = 0;
};
