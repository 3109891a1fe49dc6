#include "app/start_up_fatal_messages.h"
#include "command_line.h"
#include "settings/settings_folder.h"
#include "ui/ekos_proxy_gui.h"
#include "ui/termination_signal_watcher.h"

#include <QApplication>

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("corvalen"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVALEN_VERSION));
    CommandLine command_line;
    command_line.answer_help_and_version(argc, argv);
    StartUpFatalMessages start_up_fatal_messages;
    QApplication app(argc, argv);
    command_line.reject_unknown_options(app);
    // The desktop entry's name, by which a Wayland desktop finds the window's icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.corvalen.Corvalen"));
    EkosProxyGUI window(PlatformFacts::of_this_system(), WorkerFactory::real(),
                        settings_file_in(command_line.settings_folder()));
    // Installed only now: before the window exists nothing runs that would need a stop.
    TerminationSignalWatcher termination_signals(window);
    window.show();
    start_up_fatal_messages.release();
    return app.exec();
}
