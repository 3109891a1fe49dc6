#pragma once

// What one client of indiserver 1.9.9 has asked to hear about (ClInfo's props and allprops):
// every element it sends that names a device subscribes it to that device, or only to the
// named property; a getProperties without a device opens it to all devices, unless it has
// named a device before. A driver's message about a device and property reaches the
// clients whose subscription covers it.

#include "tests/support/indi/indi_stream_parser.h"

#include <QList>
#include <QPair>
#include <QString>

class IndiSubscription {
public:
    void note(const IndiElement& element);
    bool wants(const QString& device, const QString& name) const;
    bool any() const { return all_devices_ || !properties_.isEmpty(); }

private:
    // findDevice: a device-wide entry covers every name, and a message (no name) goes only
    // to device-wide entries.
    bool covers(const QString& device, const QString& name) const;
    void add(const QString& device, const QString& name, bool blob);

    bool all_devices_ = false;
    bool blob_only_ = false;                    // enableBLOB Only: nothing but BLOBs
    QList<QPair<QString, QString>> properties_; // (device, name); no name: the whole device
};
