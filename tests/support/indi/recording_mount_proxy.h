#pragma once

// A mount link that keeps the messages it would send instead of sending them, so that
// tests see every command in order without a server.

#include "indi/ekos_mount_proxy.h"

#include <QStringList>
#include <functional>

class RecordingMountProxy : public EkosMountProxy {
public:
    using EkosMountProxy::EkosMountProxy;

    MountAnswer send_indi_command(const QString& xml_command) override {
        sent << xml_command;
        if (on_send)
            on_send(xml_command);
        return {deliver ? MountAnswer::Kind::Delivered : MountAnswer::Kind::Failed};
    }

    QStringList sent;
    // What each send reports: false plays a server that never got the message.
    bool deliver = true;
    // Called with each message as it is sent, for tests that interleave it with signals.
    std::function<void(const QString&)> on_send;
};
