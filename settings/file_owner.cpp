/*
 * Looks up a file's owner by path, then applies it to another file through its descriptor.
 */
#include "settings/file_owner.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

std::optional<FileOwner> owner_for_saving(const QString& path) {
    struct stat status {};
    // A stat that fails for any reason, not just a missing file, gives nothing.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        return FileOwner{status.st_uid, status.st_gid};
    return std::nullopt;
}

bool give_file_to(int fd, const FileOwner& owner) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    if (status.st_uid == owner.uid && status.st_gid == owner.gid)
        return true;
    return ::fchown(fd, owner.uid, owner.gid) == 0;
}
