#include "settings/file_owner.h"

#include <QFile>
#include <cctype>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A whole decimal number that fits an id; nothing for anything else.
template <typename Id> std::optional<Id> id_from_environment(const char* name) {
    const QByteArray text = qgetenv(name);
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    if (!ok || text.isEmpty() || !std::isdigit(static_cast<unsigned char>(text.front())) ||
        value >= static_cast<qulonglong>(static_cast<Id>(-1)))
        return std::nullopt;
    return static_cast<Id>(value);
}

// Trusted only where sudo puts it: in a process that runs as root through and through. A
// program run by a user cannot give its files to someone named in its environment anyway,
// and a set-user-id one must not try.
std::optional<FileOwner> sudo_invoker() {
    if (getuid() != 0 || geteuid() != 0)
        return std::nullopt;
    const std::optional<uid_t> uid = id_from_environment<uid_t>("SUDO_UID");
    const std::optional<gid_t> gid = id_from_environment<gid_t>("SUDO_GID");
    if (!uid || !gid)
        return std::nullopt;
    return FileOwner{*uid, *gid};
}

} // namespace

std::optional<FileOwner> owner_for_saving(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        return FileOwner{status.st_uid, status.st_gid};
    return sudo_invoker();
}

bool give_file_to(int fd, const FileOwner& owner) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    if (status.st_uid == owner.uid && status.st_gid == owner.gid)
        return true;
    return ::fchown(fd, owner.uid, owner.gid) == 0;
}
