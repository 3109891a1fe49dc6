/*
 * Saves settings that name the fake server's mount and the given mouse, then opens the window on
 * that server's port.
 */
#include "tests/kernel/fake_mount_window.h"

FakeMountWindow::FakeMountWindow(const QString& saved_mouse, ModalBoxCatcher::Inspector inspector,
                                 const std::function<void(Settings&)>& adjust)
    : catcher(std::move(inspector)) {
    Settings settings{server.mount(), saved_mouse};
    // Called before the settings are formatted, so that its changes reach the file.
    if (adjust)
        adjust(settings);
    directory.write_config_file(format_settings(settings));
    window = std::make_unique<EkosProxyGUI>(quiet_facts());
    // A test that fails with the mount moving still ends soon.
    window->exit_stop_limit = std::chrono::milliseconds(300);
    widget<QLineEdit>(*window, "txt_port").setText(QString::number(server.port()));
    window->show();
}
