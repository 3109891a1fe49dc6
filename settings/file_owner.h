#pragma once

// Who owns a settings file once a save has replaced it. A save writes a new file and
// renames it over the old one, so without care the file would belong to whoever saved,
// and its owner could not save it any more.

#include <QString>
#include <optional>
#include <sys/types.h>

struct FileOwner {
    uid_t uid;
    gid_t gid;
};

// The owner the file at `path` should keep: that of the file there now (links followed);
// nothing where there is none, and a new file is the saver's own. Under sudo the saver is
// the user who ran it (see sudo_user_rights.h).
std::optional<FileOwner> owner_for_saving(const QString& path);

// Gives the open file `fd` to `owner` unless it already is theirs; false when the system
// refused (only root may give files away).
bool give_file_to(int fd, const FileOwner& owner);
