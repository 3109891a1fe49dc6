/*
 * Turns the signals of a MountLink into lines of text, one for each signal received. Small
 * factories make the slots, one for each shape of arguments, and the constructor connects them
 * with `receiver_` as their context. That object's thread decides where the slots run, so entries
 * arrive as that thread's event loop turns. A mount check also leaves its full result in
 * `last_check`, as its line carries just the outcome.
 */
#pragma once

// What a MountLink reported, in the order it reported it: "direction_changed(WEST / LEFT)",
// "stop_under_way", "tracking_changed(true)", ... The link emits on its own thread; the
// log takes the reports in on the thread that made it, in order, so a test reads the
// entries there without a lock while its event loop runs (QTRY_*).

#include "mount/mount_link.h"

#include <QObject>
#include <QStringList>
#include <type_traits>

// The slots hold `this`, so the log must stay where it was made; its QObject member already rules
// out copying and moving.
class LinkSignalLog {
public:
    explicit LinkSignalLog(MountLink& link) {
        // The slot keeps the pointer to `name`, not a copy of the text, so it must outlive the
        // connection. The string literals passed below do.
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
        // "move_failed(WEST / LEFT)" when it did not reach the mount, and with the reason,
        // "move_failed(WEST / LEFT: parked: unpark it first)", when the mount refused it.
        const auto with_reason = [this](const char* name) {
            // Takes either a text or a flag as its first argument. The choice must be made at
            // compile time, as a QString cannot stand as the condition of `?:`. With a flag and a
            // reason the line reads like "tracking_failed(true: reason)".
            return [this, name](const auto& what, const QString& reason) {
                QString text;
                if constexpr (std::is_same_v<std::decay_t<decltype(what)>, bool>)
                    text = what ? QStringLiteral("true") : QStringLiteral("false");
                else
                    text = what;
                // An empty reason leaves out the colon as well, so the line then looks like one
                // made by with_text.
                if (!reason.isEmpty())
                    text += QStringLiteral(": ") + reason;
                entries << QStringLiteral("%1(%2)").arg(QLatin1String(name), text);
            };
        };
        const auto bare = [this](const char* name) {
            return [this, name] {
                entries << QLatin1String(name);
            };
        };
        QObject::connect(&link, &MountLink::direction_changed, &receiver_,
                         with_text("direction_changed"));
        QObject::connect(&link, &MountLink::move_failed, &receiver_, with_reason("move_failed"));
        QObject::connect(&link, &MountLink::move_unconfirmed, &receiver_,
                         with_text("move_unconfirmed"));
        // The one signal here that carries a number, so it has its own slot: 30 seconds give
        // "move_limit_reached(30)".
        QObject::connect(&link, &MountLink::move_limit_reached, &receiver_, [this](int seconds) {
            entries << QStringLiteral("move_limit_reached(%1)").arg(seconds);
        });
        QObject::connect(&link, &MountLink::stop_under_way, &receiver_, bare("stop_under_way"));
        QObject::connect(&link, &MountLink::stop_unconfirmed, &receiver_, bare("stop_unconfirmed"));
        QObject::connect(&link, &MountLink::stop_confirmed, &receiver_, bare("stop_confirmed"));
        QObject::connect(&link, &MountLink::tracking_changed, &receiver_,
                         with_flag("tracking_changed"));
        QObject::connect(&link, &MountLink::tracking_failed, &receiver_,
                         with_reason("tracking_failed"));
        QObject::connect(&link, &MountLink::slew_rate_changed, &receiver_,
                         with_text("slew_rate_changed"));
        QObject::connect(&link, &MountLink::slew_rate_failed, &receiver_,
                         with_reason("slew_rate_failed"));
        QObject::connect(&link, &MountLink::lock_changed, &receiver_, with_flag("lock_changed"));
        QObject::connect(&link, &MountLink::refused_while_locked, &receiver_,
                         bare("refused_while_locked"));
        QObject::connect(&link, &MountLink::focusing_changed, &receiver_,
                         with_flag("focusing_changed"));
        QObject::connect(&link, &MountLink::focus_step_failed, &receiver_,
                         with_text("focus_step_failed"));
        QObject::connect(&link, &MountLink::park_under_way, &receiver_,
                         with_flag("park_under_way"));
        QObject::connect(&link, &MountLink::park_done, &receiver_, with_flag("park_done"));
        QObject::connect(&link, &MountLink::park_failed, &receiver_, with_reason("park_failed"));
        QObject::connect(&link, &MountLink::park_aborted, &receiver_, bare("park_aborted"));
        QObject::connect(&link, &MountLink::park_abort_failed, &receiver_,
                         with_text("park_abort_failed"));
        QObject::connect(
            &link, &MountLink::mount_checked, &receiver_, [this](const MountCheck& check) {
                // Each check replaces the one before, while its line stays in `entries`. The
                // outcome is written in words, as in "mount_checked(not a mount)".
                last_check = check;
                entries << QStringLiteral("mount_checked(%1)").arg(outcome_name(check.outcome));
            });
    }

    // Without a default case, a compiler that warns about unhandled enumerators can point out a
    // new outcome here. A value outside the enumeration gives an empty text.
    static QString outcome_name(MountCheck::Outcome outcome) {
        switch (outcome) {
        case MountCheck::Outcome::Ready:
            return QStringLiteral("ready");
        case MountCheck::Outcome::Unreachable:
            return QStringLiteral("unreachable");
        case MountCheck::Outcome::UnknownDevice:
            return QStringLiteral("unknown device");
        case MountCheck::Outcome::NotConnected:
            return QStringLiteral("not connected");
        case MountCheck::Outcome::NotAMount:
            return QStringLiteral("not a mount");
        case MountCheck::Outcome::ServerFault:
            return QStringLiteral("server fault");
        }
        return QString();
    }

    // Both public members are declared before `receiver_` and so are destroyed after it. Its
    // destruction ends the connections while the members the slots write to still exist.
    MountCheck last_check;
    QStringList entries;

private:
    // Lives on the test's thread: the reports are queued to it.
    QObject receiver_;
};
