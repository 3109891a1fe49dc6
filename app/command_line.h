#pragma once

// The program's command line: --help, --help-all and --version, answered before any
// display is reached so that they work on a terminal without one; where the settings live;
// and Qt's own options (-platform, -display, -style, ...), which QApplication takes.
// Anything else is refused with the usage and exit status 2, with or without a display.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

class QCoreApplication;

class CommandLine {
public:
    static constexpr int USAGE_ERROR = 2;

    CommandLine();

    // Prints the help or the version and ends the process when the command line asks for
    // either; ends it with the usage when it holds an argument that is neither Corvalen's
    // nor one of Qt's; returns otherwise. Call before the QApplication exists.
    void answer_help_and_version(int argc, char** argv);
    // Ends the process with the usage when an argument is left over that neither Qt nor
    // Corvalen took. Call with the QApplication, which has taken Qt's options out.
    void reject_unknown_options(const QCoreApplication& app);

    // The folder the options name for the settings file: --config-dir's, or the user's
    // configuration folder for --user-config; empty for the working directory.
    QString settings_folder() const;

private:
    // Parses `arguments`; on a fault, says what it is, prints the usage and ends the process.
    void parse_or_exit(const QStringList& arguments, int argc, char** argv);
    [[noreturn]] void exit_with_usage(const QString& fault, int argc, char** argv);

    QCommandLineParser parser_;
};

// `arguments` without the options that Qt 5.15 takes out of a command line (QGuiApplication,
// QApplication and the X11 platform), with their values. Which of them Qt really takes
// depends on the platform: what is left over once it has is judged again. One that should
// have a value and ends the command line is named in `without_value`, if given.
QStringList without_qt_options(const QStringList& arguments, QString* without_value = nullptr);
