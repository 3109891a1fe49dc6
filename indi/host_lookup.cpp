/*
 * Turns a host name into an IPv4 address within a time limit: the resolver runs on a detached
 * thread while the caller waits on an event for its answer. Callers that find a lookup of the same
 * name under way share its PendingLookup, which shared pointers keep alive for whichever side
 * finishes last. The thread publishes its result first, then stores a good address and takes the
 * lookup off the list. A caller whose wait runs out falls back on the address stored by an earlier
 * lookup.
 */
#include "indi/host_lookup.h"

#include "platform/interruptible_wait.h"
#include "platform/system_error_text.h"
#include "platform/wake_event.h"

#include <arpa/inet.h>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// One lookup, shared by the waiting caller and the thread that asks the resolver.
struct PendingLookup {
    // Readable once the resolver has answered, for every caller that waits on this lookup.
    WakeEvent done_event;
    std::mutex mutex;
    bool done = false;
    int status = 0;
    // The resolver thread's errno, carried over because errno is separate for each thread.
    int saved_errno = 0;
    in_addr address{};
};

// The last address found for each name, for a lookup that does not answer in time, and
// the lookups still under way: a retry joins the one it finds instead of leaving one more
// thread behind in a resolver that hangs.
std::mutex known_mutex;
// Hold known_mutex while using this map or the one below.
std::map<std::string, in_addr>& known_addresses() {
    static std::map<std::string, in_addr> known;
    return known;
}
std::map<std::string, std::shared_ptr<PendingLookup>>& lookups_under_way() {
    static std::map<std::string, std::shared_ptr<PendingLookup>> under_way;
    return under_way;
}

// Takes known_mutex itself, so the caller must not hold it. A miss leaves `address` untouched.
bool recall(const std::string& host, in_addr* address) {
    std::lock_guard<std::mutex> lock(known_mutex);
    const auto found = known_addresses().find(host);
    if (found == known_addresses().end())
        return false;
    *address = found->second;
    return true;
}

QString describe_status(int status, int saved_errno) {
    if (status == EAI_SYSTEM)
        return system_error_text(saved_errno);
    return QString::fromUtf8(::gai_strerror(status));
}

} // namespace

int system_resolve_ipv4(const QByteArray& host, in_addr* address) {
    // Asking for AF_INET alone is what makes the cast to sockaddr_in below valid; the first
    // address listed is taken.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.constData(), nullptr, &hints, &found);
    if (status != 0)
        return status;
    *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return 0;
}

LookupOutcome lookup_ipv4(const QString& host, std::chrono::milliseconds timeout, int interrupt_fd,
                          in_addr* address, QString* error, const HostResolver& resolver) {
    const QByteArray name = host.toUtf8();
    // The C calls below stop at a null, so "a\0b" would otherwise be looked up as "a".
    if (name.contains('\0')) {
        *error = QStringLiteral("host name contains a null character");
        return LookupOutcome::Failed;
    }
    // inet_aton() takes the same forms as the resolver does for addresses ("127.1" too).
    if (::inet_aton(name.constData(), address) != 0)
        return LookupOutcome::Found;

    const std::string key = name.toStdString();
    std::shared_ptr<PendingLookup> pending;
    {
        std::lock_guard<std::mutex> lock(known_mutex);
        const auto under_way = lookups_under_way().find(key);
        if (under_way != lookups_under_way().end())
            pending = under_way->second;
    }
    if (!pending) {
        pending = std::make_shared<PendingLookup>();
        if (pending->done_event.fd() < 0) {
            *error = system_error_text(errno);
            return LookupOutcome::Failed;
        }
        {
            std::lock_guard<std::mutex> lock(known_mutex);
            lookups_under_way()[key] = pending;
        }
        // Everything is captured by value, since the caller may have returned before the resolver
        // does.
        std::thread([pending, name, key, resolver] {
            in_addr found{};
            const int status = resolver(name, &found);
            const int saved_errno = errno;
            {
                std::lock_guard<std::mutex> lock(pending->mutex);
                pending->done = true;
                pending->status = status;
                pending->saved_errno = saved_errno;
                pending->address = found;
                // Signalled only once the result is filled in; a woken caller still waits for the
                // mutex.
                pending->done_event.signal();
            }
            std::lock_guard<std::mutex> lock(known_mutex);
            if (status == 0)
                known_addresses()[key] = found;
            // Two callers may both have found no lookup and each started one, the later replacing
            // the entry. Each thread therefore removes only its own.
            const auto under_way = lookups_under_way().find(key);
            if (under_way != lookups_under_way().end() && under_way->second == pending)
                lookups_under_way().erase(under_way);
        }).detach();
    }

    // A joining caller gets its own full time-out. With 500 ms and a resolver that needs 800 ms,
    // the first call times out; a retry at 600 ms has its answer 200 ms later.
    pollfd answered{pending->done_event.fd(), POLLIN, 0};
    const WaitResult waited = wait_until_ready(&answered, 1, Clock::now() + timeout, interrupt_fd);
    // An answer that is already there wins over an interruption.
    if (waited.outcome == WaitOutcome::Interrupted && answered.revents == 0) {
        *error = system_error_text(ECANCELED);
        return LookupOutcome::Interrupted;
    }
    std::lock_guard<std::mutex> lock(pending->mutex);
    // `done` decides, not the outcome of the wait, so an answer that arrives just after the
    // time-out still counts. recall() locks known_mutex while this mutex is held; the thread above
    // never holds both, so the two cannot deadlock.
    if (!pending->done) {
        if (recall(key, address))
            return LookupOutcome::Found;
        *error = QStringLiteral("host name lookup timed out");
        return LookupOutcome::TimedOut;
    }
    if (pending->status == 0) {
        *address = pending->address;
        return LookupOutcome::Found;
    }
    *error = describe_status(pending->status, pending->saved_errno);
    return LookupOutcome::Failed;
}
