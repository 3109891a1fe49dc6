#pragma once

// A window ready for control mode: a saved mouse and mount, stand-in workers and a mount
// behind an INDI server (FakeMountServer) typed into the window, so that control mode can
// start and what the mount received and did can be read.

#include "gui_test_support.h"
#include "tests/support/indi/fake_mount_server.h"

#include <QtTest>
#include <functional>
#include <memory>

// A command a client sent to the mount, in short, as summarize() writes the INDI messages:
// "TELESCOPE_MOTION_WE MOTION_WEST=On MOTION_EAST=Off".
inline bool is_command(const FakeMountServer::Received& element) {
    return element.kind.startsWith(QLatin1String("new"));
}

inline QString summarize(const FakeMountServer::Received& element) {
    QStringList parts{element.name};
    for (const FakeMountServer::Member& member : element.members)
        parts << member.name + QLatin1Char('=') + member.value;
    return parts.join(QLatin1Char(' '));
}

// The commands among `elements`, in the order the server read them.
inline QStringList commands_of(const QList<FakeMountServer::Received>& elements) {
    QStringList commands;
    for (const FakeMountServer::Received& element : elements) {
        if (is_command(element))
            commands << summarize(element);
    }
    return commands;
}

struct ControlFixture {
    static inline const QString MOUNT = QStringLiteral("Mount One");
    static inline const QString SAVED_MOUSE = QStringLiteral("/dev/input/event5");
    // A start waits for the mount's first definitions, MountLink::CHECK_LIMIT at most.
    static constexpr int START_LIMIT_MS = 10000;
    // How long a test waits for the server to have read what the link sent.
    static constexpr int RECEIVE_LIMIT_MS = 5000;

    ScratchWorkingDirectory directory;
    FakeMountServer server{MOUNT};
    FakeWorkers workers;
    ModalBoxCatcher catcher;
    std::unique_ptr<EkosProxyGUI> window;

    // The window reads its settings from `settings_path` when one is given, from the
    // working directory's file (the saved mouse and mount) otherwise.
    explicit ControlFixture(ModalBoxCatcher::Inspector inspector = {},
                            const std::function<WorkerFactory(FakeWorkers&)>& factory = {},
                            const QString& saved_mouse = SAVED_MOUSE,
                            const QString& settings_path = QString())
        : catcher(std::move(inspector)) {
        directory.write_config_file(config_text(MOUNT, saved_mouse));
        window = std::make_unique<EkosProxyGUI>(
            quiet_facts(), factory ? factory(workers) : workers.factory(),
            settings_path.isEmpty() ? QLatin1String(CONFIG_FILE) : settings_path);
        // A stop that cannot be confirmed must not hold each test's end for long.
        window->exit_stop_limit = std::chrono::milliseconds(300);
        widget<QLineEdit>(*window, "txt_port").setText(QString::number(server.port()));
        window->show();
    }

    void click_toggle() const {
        QTest::mouseClick(&widget<QPushButton>(*window, "btn_toggle"), Qt::LeftButton);
    }

    // Starts control mode: the click, then the mount check on the mount link's thread.
    void start() {
        click_toggle();
        QTRY_VERIFY_WITH_TIMEOUT(window->in_control_mode(), START_LIMIT_MS);
    }

    // Starts control mode and has the worker move the mount west, as a held left button does.
    void start_and_move_west() {
        start();
        if (QTest::currentTestFailed())
            return;
        perform([](MountRequests& mount) { mount.move(Motion::West); });
        QTRY_COMPARE(widget<QLabel>(*window, "lbl_direction").text(),
                     QStringLiteral("Direction: WEST / LEFT"));
        QVERIFY(server.moving());
    }

    // What the capture worker asks of the mount at its next turn.
    void perform(const std::function<void(MountRequests&)>& requests) const {
        workers.last_capture->perform(
            [requests](FakeCaptureThread&, MountRequests& mount) { requests(mount); });
    }

    // The commands the mount's server has read, once there are `count` (or after the wait).
    QStringList commands(int count = 0) const {
        server.wait_for_received(is_command, RECEIVE_LIMIT_MS, count);
        return commands_of(server.received());
    }
};
