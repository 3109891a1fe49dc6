#include "tests/kernel/fake_mount_window.h"

FakeMountWindow::FakeMountWindow(const QString& saved_mouse, ModalBoxCatcher::Inspector inspector)
    : catcher(std::move(inspector)) {
    directory.write_config_file(config_text(server.mount(), saved_mouse));
    window = std::make_unique<EkosProxyGUI>(quiet_facts());
    // A test that fails with the mount moving still ends soon.
    window->exit_stop_limit = std::chrono::milliseconds(300);
    widget<QLineEdit>(*window, "txt_port").setText(QString::number(server.port()));
    window->show();
}
