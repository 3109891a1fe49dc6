#pragma once

// A window ready for control mode: a saved mouse and mount, stand-in workers and a
// recording INDI server typed into the window, so that control mode can start and every
// message is seen.

#include "gui_test_support.h"
#include "tests/support/indi/recording_indi_server.h"

#include <QtTest>
#include <functional>
#include <memory>

struct ControlFixture {
    static inline const QString MOUNT = QStringLiteral("Mount One");
    static inline const QString SAVED_MOUSE = QStringLiteral("/dev/input/event5");

    ScratchWorkingDirectory directory;
    RecordingIndiServer server;
    FakeWorkers workers;
    ModalBoxCatcher catcher;
    std::unique_ptr<EkosProxyGUI> window;

    explicit ControlFixture(ModalBoxCatcher::Inspector inspector = {},
                            const std::function<WorkerFactory(FakeWorkers&)>& factory = {},
                            const QString& saved_mouse = SAVED_MOUSE)
        : catcher(std::move(inspector)) {
        directory.write_config_file(config_text(MOUNT, saved_mouse));
        server.reply_with({three_rate_definition(MOUNT)});
        window = std::make_unique<EkosProxyGUI>(quiet_facts(),
                                                factory ? factory(workers) : workers.factory());
        // A stop that cannot be confirmed must not hold each test's end for long.
        window->exit_stop_limit = std::chrono::milliseconds(300);
        window->txt_port->setText(QString::number(server.port()));
        window->show();
    }

    void click_toggle() const { QTest::mouseClick(window->btn_toggle, Qt::LeftButton); }

    // Starts control mode: the click, then the discovery on the mount link's thread.
    void start() {
        click_toggle();
        QTRY_VERIFY(window->in_control_mode());
    }

    // Starts control mode and has the worker move the mount west, as a held left button does.
    void start_and_move_west() {
        start();
        workers.last_capture->perform(
            [](FakeCaptureThread&, MountRequests& mount) { mount.move(Motion::West); });
        QTRY_COMPARE(window->lbl_direction->text(), QStringLiteral("Direction: WEST / LEFT"));
    }

    QStringList received(int count) const {
        server.wait_for_messages(count, 5000);
        return summarize(server.messages());
    }
};
