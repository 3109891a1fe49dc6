/*
 * Works out where the settings file belongs and makes the folder for it. The base folder comes
 * from the environment or, failing that, from the password database. Folders are made inside
 * as_sudo_user, so the kernel checks each step against the user's rights. An error travels back as
 * text, which settings_file_in prints before it returns the path all the same.
 */
#include "settings/settings_folder.h"

#include "settings/config_file.h"
#include "settings/sudo_user_rights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The home the password database gives the user; empty where it has none.
QString home_of(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> strings(4096);
    // ERANGE means the buffer was too small, so it doubles: 4096, 8192 and so on. The strings in
    // `entry` point into it, so they must be decoded before it goes.
    while (getpwuid_r(uid, &entry, strings.data(), strings.size(), &found) == ERANGE)
        strings.resize(strings.size() * 2);
    return found && found->pw_dir ? QFile::decodeName(found->pw_dir) : QString();
}

QString home() {
    // Under sudo HOME is root's, or the user's when sudo kept it: the database knows whose.
    if (const std::optional<SudoUser> user = sudo_user())
        return home_of(user->uid);
    const QString from_environment = qEnvironmentVariable("HOME");
    return from_environment.isEmpty() ? home_of(::getuid()) : from_environment;
}

} // namespace

QString user_settings_folder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable reads as an empty string, which is not absolute either, and so takes this
    // branch.
    if (!QDir::isAbsolutePath(base))
        base = QDir(home()).filePath(QStringLiteral(".config"));
    return QDir::cleanPath(QDir(base).filePath(QStringLiteral("corvalen")));
}

std::optional<QString> make_settings_folder(const QString& folder) {
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    const std::optional<QString> error = as_sudo_user([&]() -> std::optional<QString> {
        // From the top down, so that each folder made is the user's and private.
        const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString path;
        for (const QString& part : parts) {
            path += QLatin1Char('/') + part;
            // A folder already there is left as it is, mode included.
            if (QFileInfo(path).isDir())
                continue;
            // EEXIST is let through because something may have taken the name since the look
            // above; the next check tells a folder from a file.
            if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
                return QStringLiteral("%1: %2").arg(path, qt_error_string(errno));
            if (!QFileInfo(path).isDir())
                return QStringLiteral("%1 is not a folder").arg(path);
        }
        return std::nullopt;
    });
    if (error)
        return QStringLiteral("Could not make the settings folder %1: %2").arg(absolute, *error);
    return std::nullopt;
}

QString settings_file_in(const QString& folder) {
    if (folder.isEmpty())
        return QLatin1String(CONFIG_FILE);
    if (const std::optional<QString> error = make_settings_folder(folder)) {
        const QByteArray line = (*error + QLatin1Char('\n')).toUtf8();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    }
    return QDir(folder).filePath(QLatin1String(CONFIG_FILE));
}
