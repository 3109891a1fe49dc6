#pragma once

// What a MountLink reported, in the order it reported it: "direction_changed(WEST / LEFT)",
// "stop_under_way", "tracking_changed(true)", ... The link emits on its own thread; the
// log takes the reports in on the thread that made it, in order, so a test reads the
// entries there without a lock while its event loop runs (QTRY_*).

#include "mount/mount_link.h"

#include <QObject>
#include <QStringList>

class LinkSignalLog {
public:
    explicit LinkSignalLog(MountLink& link) {
        const auto with_text = [this](const char* name) {
            return [this, name](const QString& text) {
                entries << QStringLiteral("%1(%2)").arg(QLatin1String(name), text);
            };
        };
        const auto with_flag = [this](const char* name) {
            return [this, name](bool flag) {
                entries << QStringLiteral("%1(%2)").arg(
                    QLatin1String(name), flag ? QStringLiteral("true") : QStringLiteral("false"));
            };
        };
        const auto bare = [this](const char* name) {
            return [this, name] {
                entries << QLatin1String(name);
            };
        };
        QObject::connect(&link, &MountLink::direction_changed, &receiver_,
                         with_text("direction_changed"));
        QObject::connect(&link, &MountLink::move_failed, &receiver_, with_text("move_failed"));
        QObject::connect(&link, &MountLink::stop_under_way, &receiver_, bare("stop_under_way"));
        QObject::connect(&link, &MountLink::stop_unconfirmed, &receiver_, bare("stop_unconfirmed"));
        QObject::connect(&link, &MountLink::stop_confirmed, &receiver_, bare("stop_confirmed"));
        QObject::connect(&link, &MountLink::tracking_changed, &receiver_,
                         with_flag("tracking_changed"));
        QObject::connect(&link, &MountLink::tracking_failed, &receiver_,
                         with_flag("tracking_failed"));
        QObject::connect(&link, &MountLink::slew_rate_changed, &receiver_,
                         with_text("slew_rate_changed"));
        QObject::connect(&link, &MountLink::slew_rate_failed, &receiver_,
                         with_text("slew_rate_failed"));
        QObject::connect(&link, &MountLink::slew_rates_ready, &receiver_,
                         with_text("slew_rates_ready"));
    }

    QStringList entries;

private:
    // Lives on the test's thread: the reports are queued to it.
    QObject receiver_;
};
