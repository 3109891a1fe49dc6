/*
 * Builds the surroundings of a window test in layers: simulator and mouse once, then settings
 * file, box catcher and window for each opening. The mouse must exist before a window is opened,
 * because its node goes into the saved settings and is what start_control() watches for the grab.
 */
#include "tests/kernel/simulator_window.h"

#include "tests/kernel/exclusive_grab.h"

#include <QtTest>

bool SimulatorWindow::set_up(QString* error) {
    return simulator.start(error) && make_mouse(error);
}

bool SimulatorWindow::make_mouse(QString* error) {
    mouse = std::make_unique<UinputDevice>(WHEEL_MOUSE);
    if (!mouse->ok()) {
        *error = mouse->error();
        return false;
    }
    node = mouse->wait_for_node();
    if (node.isEmpty()) {
        *error = QStringLiteral("the mouse's event node did not show");
        return false;
    }
    return true;
}

void SimulatorWindow::open_window(const QString& saved_mount) {
    Settings settings;
    settings.device_name = saved_mount;
    open_window(settings);
}

void SimulatorWindow::open_window(Settings settings) {
    open_window(std::move(settings), simulator.port());
}

void SimulatorWindow::open_window(Settings settings, int port) {
    // Replaces whatever mouse path the caller's settings had.
    settings.mouse_path = node;
    directory = std::make_unique<ScratchWorkingDirectory>();
    directory->write_config_file(format_settings(settings));
    catcher = std::make_unique<ModalBoxCatcher>();
    captures_created = 0;
    WorkerFactory workers = WorkerFactory::real();
    // `real` keeps a copy of the original factory, taken before this assignment replaces it; the
    // wrapper only counts and passes the call on.
    workers.capture = [this, real = workers.capture](MountRequests& mount, FocusRequests& focus,
                                                     const QString& path) {
        ++captures_created;
        return real(mount, focus, path);
    };
    window = std::make_unique<EkosProxyGUI>(quiet_facts(), std::move(workers));
    widget<QLineEdit>(*window, "txt_port").setText(QString::number(port));
    window->show();
}

bool SimulatorWindow::start_control() {
    window->toggle_control_mode();
    // The grab is checked separately: events sent before the worker holds it could be missed.
    return QTest::qWaitFor([this] { return window->in_control_mode(); }, LIMIT_MS) &&
           wait_until_grabbed(node);
}

void SimulatorWindow::close_window() {
    if (mouse)
        mouse->release(BTN_LEFT);
    if (window) {
        window->close();
        // The window is destroyed before the catcher and the directory it was opened with.
        window.reset();
    }
    catcher.reset();
    directory.reset();
}
