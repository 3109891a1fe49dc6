#include "app/application_identity.h"
#include "app/start_up_fatal_messages.h"
#include "command_line.h"
#include "settings/settings_folder.h"
#include "ui/ekos_proxy_gui.h"
#include "ui/termination_signal_watcher.h"

#include <QApplication>

int main(int argc, char** argv) {
    set_application_identity();
    CommandLine command_line;
    command_line.answer_help_and_version(argc, argv);
    StartUpFatalMessages start_up_fatal_messages;
    QApplication app(argc, argv);
    command_line.reject_unknown_options(app);
    // Before the window, whose start-up boxes wait for the user: Ctrl+C or SIGTERM then ends
    // the box and the program as it ends the window.
    TerminationSignalWatcher termination_signals;
    EkosProxyGUI window(PlatformFacts::of_this_system(), WorkerFactory::real(),
                        settings_file_in(command_line.settings_folder()));
    // Ended during a box: nothing has started that would need a stop, and the window is not
    // to come up after all.
    if (termination_signals.signalled())
        return 0;
    termination_signals.close_on_signal(window);
    window.show();
    start_up_fatal_messages.release();
    return app.exec();
}
