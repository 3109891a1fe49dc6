#pragma once

// Host-name lookup with a time limit. The system resolver cannot be bounded or broken off,
// so it runs on a thread of its own that the caller may leave behind; a late answer is
// still kept for the next lookup of the same name, which helps names that are slow only
// the first time (such as .local names on the observing board).

#include <QString>
#include <chrono>
#include <functional>
#include <netinet/in.h>

// The resolver: 0 and the address, or a getaddrinfo() error code. Replaceable for tests.
using HostResolver = std::function<int(const QByteArray& host, in_addr* address)>;
int system_resolve_ipv4(const QByteArray& host, in_addr* address);

enum class LookupOutcome { Found, Failed, TimedOut, Interrupted };

// Resolves `host` to an IPv4 address. A dotted address is read at once, without the
// resolver. `interrupt_fd`, when readable, breaks the wait off; -1 for none.
LookupOutcome lookup_ipv4(const QString& host, std::chrono::milliseconds timeout, int interrupt_fd,
                          in_addr* address, QString* error,
                          const HostResolver& resolver = system_resolve_ipv4);
