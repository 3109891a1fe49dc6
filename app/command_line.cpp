#include "command_line.h"

#include <QApplication>
#include <QStringList>
#include <vector>

namespace {

// argv as QCoreApplication and QApplication want it, a copy of their own: they take the
// options they handle out of it, and the real QApplication still needs them.
std::vector<char*> copy_of(int argc, char** argv) {
    std::vector<char*> copy(argv, argv + argc);
    copy.push_back(nullptr);
    return copy;
}

} // namespace

CommandLine::CommandLine() {
    parser_.setApplicationDescription(
        QStringLiteral("Steer a telescope mount with a dedicated mouse through INDI."));
    parser_.addHelpOption();
    parser_.addVersionOption();
}

void CommandLine::answer_help_and_version(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Qt's options are not known yet, so an unknown option is no error here: it is judged
    // once QApplication has taken its own.
    parser_.parse(arguments);
    if (parser_.isSet(QStringLiteral("version")))
        parser_.showVersion();
    if (parser_.isSet(QStringLiteral("help"))) {
        // The usage line names the program as it was called, which Qt reads off the
        // application object; a QCoreApplication needs no display.
        std::vector<char*> copy = copy_of(argc, argv);
        int count = argc;
        QCoreApplication core(count, copy.data());
        parser_.showHelp();
    }
    if (parser_.isSet(QStringLiteral("help-all"))) {
        // Qt lists the options of the application object in use. On the minimal platform,
        // named last so that it wins over any other, a QApplication needs no display.
        std::vector<char*> copy = copy_of(argc, argv);
        static char platform_option[] = "-platform";
        static char minimal_platform[] = "minimal";
        copy.back() = platform_option;
        copy.push_back(minimal_platform);
        copy.push_back(nullptr);
        int count = argc + 2;
        QApplication lister(count, copy.data());
        parser_.process(lister);
    }
}

void CommandLine::reject_unknown_options(const QCoreApplication& app) {
    parser_.process(app);
}
