/*
 * Decides which driver messages one client receives. note() is fed the client's commands in the
 * order they arrive and widens the subscription, and wants() then tests a message's device and
 * name against it.
 */
#include "tests/support/indi/indi_subscription.h"

void IndiSubscription::note(const IndiElement& element) {
    const QString device = element.device();
    const QString name = element.name();
    const bool enable_blob = element.kind == QLatin1String("enableBLOB");
    if (!device.isEmpty()) {
        // "*" is how a chained server asks for everything; no client here is one.
        if (!device.startsWith('*'))
            add(device, name, false);
    } else if (element.kind == QLatin1String("getProperties") && properties_.isEmpty()) {
        // Order matters: once a device entry exists, a later getProperties without a device no
        // longer opens everything.
        all_devices_ = true;
    }
    if (enable_blob) {
        if (!name.isEmpty())
            add(device, name, true);
        else
            blob_only_ = element.text.trimmed() == QLatin1String("Only");
    }
}

bool IndiSubscription::wants(const QString& device, const QString& name) const {
    // Drivers here send no BLOBs, so a client that wants only BLOBs hears nothing.
    return !blob_only_ && covers(device, name);
}

bool IndiSubscription::covers(const QString& device, const QString& name) const {
    if (all_devices_ || device.isEmpty())
        return true;
    for (const auto& entry : properties_) {
        if (entry.first == device && (entry.second.isEmpty() || entry.second == name))
            return true;
    }
    return false;
}

void IndiSubscription::add(const QString& device, const QString& name, bool blob) {
    const QPair<QString, QString> entry(device, name);
    // An ordinary request is dropped when already covered: after a device-wide entry, a single
    // property of that device adds nothing. A BLOB request is dropped just for an identical entry.
    if (blob ? properties_.contains(entry) : covers(device, name))
        return;
    properties_ << entry;
}
