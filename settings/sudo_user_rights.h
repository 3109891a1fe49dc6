#pragma once

// File access with the rights of the user who started the program through sudo. The
// settings file lives in that user's folder, where the user may put a link to any file;
// root would follow it and read or overwrite whatever it leads to. Read and written with
// the user's own rights, the file is only what the user could read or write anyway: the
// kernel decides.

#include <QString>
#include <functional>
#include <optional>
#include <sys/types.h>

struct SudoUser {
    uid_t uid;
    gid_t gid;
};

// The user who ran sudo (SUDO_UID, SUDO_GID), trusted only in a process that runs as root
// through and through; nothing otherwise.
std::optional<SudoUser> sudo_user();

// What `work` answers, run on the calling thread with the file-system identity of
// sudo_user(): their user id, group id and groups, as in their own session. Where there is
// no such user, `work` runs with the process's own rights. Other threads keep theirs
// meanwhile. When the identity cannot be taken on, `work` does not run and the answer is
// why.
std::optional<QString> as_sudo_user(const std::function<std::optional<QString>()>& work);
