#pragma once

// Where the settings file lives. From a terminal it is config.ini in the working directory,
// as it always was; started from the desktop's menu, Corvalen keeps it in the user's
// configuration folder, as the XDG Base Directory rules name it.

#include <QString>
#include <optional>

// $XDG_CONFIG_HOME/corvalen where that is set to an absolute path (the rules ignore a
// relative one), else .config/corvalen in the user's home: $HOME, or the home the password
// database gives where HOME is unset or empty. Under sudo, the home of the user who ran it.
QString user_settings_folder();

// Makes `folder` and the folders above it that are missing, each private to the user
// (mode 0700, as the XDG rules ask for), with the user's rights (under sudo, those of the
// user who ran it). Nothing when the folder is there; else a sentence for the user.
std::optional<QString> make_settings_folder(const QString& folder);

// The settings file in `folder`, made where it is missing (a folder that cannot be made is
// said on standard error; the first save says it again); config.ini in the working
// directory when `folder` is empty.
QString settings_file_in(const QString& folder);
