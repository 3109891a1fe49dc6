#pragma once

// Debian's INDI drivers for the mounts people own (indi-bin and indi-eqmod), each in its own
// simulation mode on an IndiSimulator of its own, and what the tests need to know of each
// before they ask it anything: which of the properties they read it defines (a property it
// lacks costs indi_getprop its whole time-out), and what it is told once connected.

#include "tests/support/indi/indi_simulator.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct SimulatedDriver {
    IndiDriver driver;
    QString package; // the Debian package that installs it
    bool has_pier_side = false;
    bool has_tracking = false; // TELESCOPE_TRACK_STATE
    bool has_slew_rates = false;
    // Set once it is connected, as a user's planetarium would (indi_setprop's form).
    QStringList set_up;
};

// The eight, in the order the tests take them.
const QVector<SimulatedDriver>& simulated_drivers();
// The one of that device name, or null.
const SimulatedDriver* simulated_driver(const QString& device);

// Empty when the driver's program and the server's tools are installed; otherwise what is
// missing and which package brings it.
QString missing_for(const SimulatedDriver& driver);
// Starts `server` (made for `driver`) and sets the driver up; false with `*error` set.
bool start_simulated(IndiSimulator& server, const SimulatedDriver& driver, QString* error);
