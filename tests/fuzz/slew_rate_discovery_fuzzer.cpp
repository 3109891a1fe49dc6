// Slew-rate discovery end to end over a loopback connection: a server thread answers the
// query with the input's bytes, in the input's pieces, and hangs up. Whatever it sends,
// fetch_slew_rates leaves a usable rate list; where the reply holds at most one closing
// tag, so that where reading stops cannot matter, the list is the one its parse gives.

#include "mount/ekos_mount_proxy.h"
#include "mount/slew_rate_reply.h"
#include "mount/utf8.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

// Answers every connection with the pieces of the current input, then closes it.
class AnsweringServer {
public:
    // The port is left at zero, so the kernel picks a free one and getsockname tells which. Once
    // listen has succeeded, a client can connect even before the thread reaches accept4: the
    // connection waits in the backlog.
    AnsweringServer() {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        require(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::listen(listen_fd_, 16) == 0 &&
                    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0,
                "the server listens");
        port_ = ntohs(address.sin_port);
        std::thread([this] { run(); }).detach();
    }

    int port() const { return port_; }

    void answer_with(std::vector<std::string> pieces) {
        std::lock_guard<std::mutex> lock(mutex_);
        pieces_ = std::move(pieces);
    }

private:
    void run() {
        for (;;) {
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // With Nagle's delay off, a small piece goes out at once instead of waiting to be
            // joined to the next; TCP may still deliver several pieces in one read.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::string query;
            char chunk[512];
            ssize_t got;
            // Takes the query in before answering: closing a socket with received bytes still
            // unread can reset the connection and lose the client the end of the reply. A line
            // feed ends the query; a client that hangs up first ends the loop too.
            while (query.find('\n') == std::string::npos &&
                   (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
                query.append(chunk, static_cast<size_t>(got));
            std::vector<std::string> pieces;
            {
                // Copies the pieces so that the lock is not held while sending, and a slow client
                // cannot hold up answer_with.
                std::lock_guard<std::mutex> lock(mutex_);
                pieces = pieces_;
            }
            for (const std::string& piece : pieces) {
                // A client may stop reading and close before the last piece. MSG_NOSIGNAL turns
                // the SIGPIPE that would end the fuzzer into a failed send, which ends this answer
                // only.
                if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0)
                    break;
            }
            ::close(fd);
        }
    }

    int listen_fd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> pieces_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The fallback's printed lines, once per input, would bury libFuzzer's own report.
    require(std::freopen("/dev/null", "w", stdout) != nullptr, "standard output goes away");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made on the first call; later inputs reuse its port and thread.
    static AnsweringServer server;

    FuzzedDataProvider input(data, size);
    std::vector<size_t> piece_sizes(input.ConsumeIntegralInRange<size_t>(0, 8));
    for (size_t& piece_size : piece_sizes)
        piece_size = input.ConsumeIntegralInRange<size_t>(1, 4096);
    const std::string stream = input.ConsumeRemainingBytesAsString();
    std::vector<std::string> pieces;
    for (size_t offset = 0, i = 0; offset < stream.size(); ++i) {
        // Past the listed sizes the rest goes as one piece: sizes 3 and 5 cut 20 bytes into 3, 5
        // and 12. An empty stream gives no pieces, so the server hangs up without sending.
        const size_t piece_size = i < piece_sizes.size() ? piece_sizes[i] : stream.size();
        pieces.push_back(stream.substr(offset, piece_size));
        offset += piece_size;
    }
    // Set before the proxy asks, since the server copies the pieces when it answers.
    server.answer_with(pieces);

    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), server.port());
    require(proxy.fetch_slew_rates(), "always true");
    require(!proxy.slew_rate_names.isEmpty(), "a rate list");
    require(proxy.slew_rate_names.size() == proxy.slew_rates.size(), "a label for every rate");
    require(proxy.current_rate_idx >= 0 && proxy.current_rate_idx < proxy.slew_rate_names.size(),
            "the current rate is in the list");

    const QByteArray bytes(stream.data(), static_cast<int>(stream.size()));
    if (bytes.count("</defSwitchVector>") > 1)
        return 0;
    const SlewRateReply reply = parse_slew_rate_reply(decode_utf8_dropping_invalid(bytes));
    if (reply.outcome == SlewRateReply::Outcome::Found && !reply.names.isEmpty()) {
        require(proxy.slew_rate_names == reply.names, "the names of the reply");
        require(proxy.slew_rates == reply.labels, "the labels of the reply");
        // An on_index of -1 must leave the first rate current: max(0, -1) is 0.
        require(proxy.current_rate_idx == std::max(0, reply.on_index), "the rate that is on");
    } else {
        require(proxy.slew_rate_names.size() == 4 && proxy.current_rate_idx == 1,
                "the default rates");
    }
    return 0;
}
