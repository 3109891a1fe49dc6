#pragma once

// The program's command line: --help, --help-all and --version, answered before any
// display is reached so that they work on a terminal without one, and Qt's own options
// (-platform, -display, -style, ...), which QApplication takes.

#include <QCommandLineParser>

class QCoreApplication;

class CommandLine {
public:
    CommandLine();

    // Prints the help or the version and ends the process when the command line asks for
    // either; returns otherwise. Call before the QApplication exists.
    void answer_help_and_version(int argc, char** argv);
    // Ends the process with a message when an option is left over that neither Qt nor
    // Corvalen knows. Call with the QApplication, which has taken Qt's options out.
    void reject_unknown_options(const QCoreApplication& app);

private:
    QCommandLineParser parser_;
};
