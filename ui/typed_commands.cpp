#include "ui/typed_commands.h"

#include <QRegularExpression>

QString shell_word(const QString& word) {
    static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z0-9_./+:,=@%-]+\\z"));
    if (plain.match(word).hasMatch())
        return word;
    // Inside single quotes the shell reads nothing; a quote of the word's own ends them,
    // comes escaped, and they start again.
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString sudo_start_command(const QString& program, bool wayland_session) {
    if (!wayland_session)
        return QStringLiteral("sudo ") + shell_word(program);
    return QStringLiteral("sudo --preserve-env=WAYLAND_DISPLAY,XDG_RUNTIME_DIR ") +
           shell_word(program) + QStringLiteral(" -platform wayland");
}

QString sudo_allow_mouse_command(const QString& allow_program, const QString& path) {
    return QStringLiteral("sudo ") + shell_word(allow_program) + QLatin1Char(' ') +
           shell_word(path);
}
