#include "settings/sudo_user_rights.h"

#include <QByteArray>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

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

// The groups the user has in a session of their own: their primary group and every group
// that lists them. Only the primary group for an id without an account.
std::vector<gid_t> groups_of(const SudoUser& user) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> strings(4096);
    while (getpwuid_r(user.uid, &entry, strings.data(), strings.size(), &found) == ERANGE)
        strings.resize(strings.size() * 2);
    if (!found)
        return {user.gid};
    int count = 32;
    std::vector<gid_t> groups;
    do {
        groups.resize(static_cast<size_t>(count));
    } while (getgrouplist(found->pw_name, user.gid, groups.data(), &count) < 0 &&
             count > static_cast<int>(groups.size()));
    groups.resize(static_cast<size_t>(count));
    return groups;
}

// glibc's setgroups() changes the groups of every thread in the process; the system call
// itself changes only those of the calling thread, as setfsuid() and setfsgid() do.
bool set_thread_groups(const std::vector<gid_t>& groups) {
#ifdef SYS_setgroups32
    return ::syscall(SYS_setgroups32, groups.size(), groups.data()) == 0;
#else
    return ::syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
#endif
}

std::vector<gid_t> thread_groups() {
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(static_cast<size_t>(
        std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    return groups;
}

// The calling thread's file-system identity is the user's while this lives. Only the
// file-system ids change, so the thread keeps root's real and effective ids and may switch
// back; with them, the kernel takes away root's rights over files (CAP_DAC_OVERRIDE,
// CAP_CHOWN, CAP_FOWNER and their kin) until then.
class ThreadFileIdentity {
public:
    explicit ThreadFileIdentity(const SudoUser& user)
        : own_groups_(thread_groups()) {
        if (!set_thread_groups(groups_of(user))) {
            error_ = errno;
            return;
        }
        own_gid_ = static_cast<gid_t>(::setfsgid(user.gid));
        own_uid_ = static_cast<uid_t>(::setfsuid(user.uid));
        // Each call answers the id before it; an id it refused leaves the old one.
        if (static_cast<gid_t>(::setfsgid(user.gid)) != user.gid ||
            static_cast<uid_t>(::setfsuid(user.uid)) != user.uid)
            error_ = EPERM;
    }
    ~ThreadFileIdentity() {
        if (!own_uid_)
            return;
        ::setfsuid(*own_uid_);
        ::setfsgid(own_gid_);
        set_thread_groups(own_groups_);
    }
    ThreadFileIdentity(const ThreadFileIdentity&) = delete;
    ThreadFileIdentity& operator=(const ThreadFileIdentity&) = delete;

    // 0 when the identity is the user's, else the error number.
    int error() const { return error_; }

private:
    std::vector<gid_t> own_groups_;
    std::optional<uid_t> own_uid_; // set once the ids have been switched
    gid_t own_gid_ = 0;
    int error_ = 0;
};

} // namespace

std::optional<SudoUser> sudo_user() {
    // A program run by a user has no rights of anyone else's to take on, and a set-user-id
    // one must not act as someone its caller names.
    if (getuid() != 0 || geteuid() != 0)
        return std::nullopt;
    const std::optional<uid_t> uid = id_from_environment<uid_t>("SUDO_UID");
    const std::optional<gid_t> gid = id_from_environment<gid_t>("SUDO_GID");
    if (!uid || !gid)
        return std::nullopt;
    return SudoUser{*uid, *gid};
}

std::optional<QString> as_sudo_user(const std::function<std::optional<QString>()>& work) {
    const std::optional<SudoUser> user = sudo_user();
    if (!user)
        return work();
    const ThreadFileIdentity identity(*user);
    if (identity.error() != 0)
        return QStringLiteral("cannot act with the rights of user %1 (%2)")
            .arg(user->uid)
            .arg(qt_error_string(identity.error()));
    return work();
}
