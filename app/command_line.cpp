#include "command_line.h"

#include "settings/settings_folder.h"

#include <QApplication>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

const QString CONFIG_DIR_OPTION = QStringLiteral("config-dir");
const QString USER_CONFIG_OPTION = QStringLiteral("user-config");

// Qt 5.15's options, as QGuiApplication, QApplication and the xcb platform read them: a
// leading "--" counts as "-".
const QSet<QString> QT_OPTIONS_WITH_VALUE = {
    QStringLiteral("platform"),
    QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"),
    QStringLiteral("qwindowtitle"),
    QStringLiteral("qwindowicon"),
    QStringLiteral("session"),
    QStringLiteral("style"),
    QStringLiteral("stylesheet"),
    // X11 only
    QStringLiteral("display"),
    QStringLiteral("name"),
    QStringLiteral("visual"),
    QStringLiteral("geometry"),
    QStringLiteral("title"),
    QStringLiteral("icon"),
};
const QSet<QString> QT_FLAGS = {
    QStringLiteral("reverse"), QStringLiteral("testability"), QStringLiteral("widgetcount"),
    QStringLiteral("qdevel"),  QStringLiteral("qdebug"),      QStringLiteral("nograb"),
    QStringLiteral("dograb"),
};
const QStringList QT_OPTIONS_WITH_ASSIGNED_VALUE = {
    QStringLiteral("style="),
    QStringLiteral("stylesheet="),
    QStringLiteral("qmljsdebugger="),
};

// argv as QCoreApplication and QApplication want it, a copy of their own: they take the
// options they handle out of it, and the real QApplication still needs them.
std::vector<char*> copy_of(int argc, char** argv) {
    std::vector<char*> copy(argv, argv + argc);
    copy.push_back(nullptr);
    return copy;
}

QStringList arguments_of(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The name of a Qt option without its dashes, or an empty string for anything else.
QString qt_option_name(const QString& argument) {
    if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("--"))
        return QString();
    return argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
}

void print_error(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

} // namespace

QStringList without_qt_options(const QStringList& arguments, QString* without_value) {
    QStringList left = arguments.mid(0, 1); // the program's name
    for (int i = 1; i < arguments.size(); ++i) {
        // Whatever follows "--" is no option of anyone's.
        if (arguments[i] == QLatin1String("--")) {
            left += arguments.mid(i);
            break;
        }
        const QString name = qt_option_name(arguments[i]);
        if (QT_OPTIONS_WITH_VALUE.contains(name)) {
            if (i + 1 == arguments.size() && without_value)
                *without_value = arguments[i];
            ++i;
            continue;
        }
        const auto assigned = [&](const QString& prefix) {
            return name.startsWith(prefix);
        };
        if (QT_FLAGS.contains(name) || std::any_of(QT_OPTIONS_WITH_ASSIGNED_VALUE.cbegin(),
                                                   QT_OPTIONS_WITH_ASSIGNED_VALUE.cend(), assigned))
            continue;
        left << arguments[i];
    }
    return left;
}

CommandLine::CommandLine() {
    parser_.setApplicationDescription(
        QStringLiteral("Steer a telescope mount with a dedicated mouse through INDI.\n"
                       "The settings are kept in config.ini in the working directory, unless an\n"
                       "option below names another folder."));
    // As Qt reads its own: -style is one option, not -s -t -y -l -e.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.addHelpOption();
    parser_.addVersionOption();
    parser_.addOption({CONFIG_DIR_OPTION,
                       QStringLiteral("Keep the settings in <folder>/config.ini, making <folder> "
                                      "where it is missing."),
                       QStringLiteral("folder")});
    parser_.addOption(
        {USER_CONFIG_OPTION,
         QStringLiteral("Keep the settings in $XDG_CONFIG_HOME/corvalen/config.ini "
                        "(~/.config/corvalen/config.ini where XDG_CONFIG_HOME is unset), making "
                        "the folder where it is missing. The desktop entry starts Corvalen so.")});
}

void CommandLine::answer_help_and_version(int argc, char** argv) {
    // Qt's options are taken out as QApplication will take them, which needs a display:
    // whatever is left is Corvalen's, or a mistake that gets the usage.
    QString without_value;
    const QStringList own = without_qt_options(arguments_of(argc, argv), &without_value);
    if (!without_value.isEmpty())
        exit_with_usage(QStringLiteral("Missing value after '%1'.").arg(without_value), argc, argv);
    parse_or_exit(own, argc, argv);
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
    // The arguments are those QApplication left; argv is not needed with it there.
    parse_or_exit(app.arguments(), 0, nullptr);
}

QString CommandLine::settings_folder() const {
    if (parser_.isSet(USER_CONFIG_OPTION))
        return user_settings_folder();
    return parser_.value(CONFIG_DIR_OPTION);
}

void CommandLine::parse_or_exit(const QStringList& arguments, int argc, char** argv) {
    if (!parser_.parse(arguments))
        exit_with_usage(parser_.errorText(), argc, argv);
    if (!parser_.positionalArguments().isEmpty())
        exit_with_usage(
            QStringLiteral("Unknown argument '%1'.").arg(parser_.positionalArguments().first()),
            argc, argv);
    if (parser_.isSet(CONFIG_DIR_OPTION) && parser_.isSet(USER_CONFIG_OPTION))
        exit_with_usage(QStringLiteral("--config-dir and --user-config name two places for the "
                                       "settings; give one of them."),
                        argc, argv);
    if (parser_.isSet(CONFIG_DIR_OPTION) && parser_.value(CONFIG_DIR_OPTION).isEmpty())
        exit_with_usage(QStringLiteral("--config-dir needs a folder."), argc, argv);
}

void CommandLine::exit_with_usage(const QString& fault, int argc, char** argv) {
    // The usage names the program as it was called, off the application object; before the
    // QApplication exists, a QCoreApplication needs no display.
    std::vector<char*> copy = copy_of(argc, argv);
    int count = argc;
    std::optional<QCoreApplication> core;
    if (!QCoreApplication::instance())
        core.emplace(count, copy.data());
    print_error(QCoreApplication::applicationName() + QStringLiteral(": ") + fault +
                QStringLiteral("\n\n") + parser_.helpText());
    std::exit(USAGE_ERROR);
}
