#include "ui/ekos_proxy_gui.h"
#include "ui/termination_signal_watcher.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("corvalen"));
    EkosProxyGUI window;
    // Installed only now: before the window exists nothing runs that would need a stop.
    TerminationSignalWatcher termination_signals(window);
    window.show();
    return app.exec();
}
