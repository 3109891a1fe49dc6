// The program's own start-up, as app/main.cpp does it, ending at the window's first paint.

#include "app/application_identity.h"
#include "app/command_line.h"
#include "first_paint_report.h"
#include "ui/ekos_proxy_gui.h"
#include "ui/termination_signal_watcher.h"

#include <QApplication>

int main(int argc, char** argv) {
    set_application_identity();
    CommandLine command_line;
    command_line.answer_help_and_version(argc, argv);
    QApplication app(argc, argv);
    command_line.reject_unknown_options(app);
    // The facts are read as usual; the boxes they could bring wait for a user, not for start-up.
    PlatformFacts facts = PlatformFacts::of_this_system();
    facts.evdev_available = facts.root = true;
    EkosProxyGUI window(facts);
    TerminationSignalWatcher termination_signals(window);
    report_first_paint(window);
    window.show();
    return app.exec();
}
