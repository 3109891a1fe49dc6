// Host-name lookup with a time limit, on made-up resolvers: addresses need none, a resolver
// that stalls is left behind at the limit and its late answer serves the next lookup of
// the name, the interrupt descriptor breaks the wait off, and a resolver's error is told
// in its own words.

#include "indi/host_lookup.h"

#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

in_addr address_of(const char* dotted) {
    in_addr address{};
    ::inet_aton(dotted, &address);
    return address;
}

QString text_of(in_addr address) {
    return QString::fromLatin1(::inet_ntoa(address));
}

// A resolver that answers `answer` only after five seconds, as the system resolver does
// for a name no name server answers for, or as soon as the test releases it. The lookup
// threads it is handed to are detached; the object waits for them to let it go, so none
// outlives the test that started it.
class StallingResolver {
public:
    explicit StallingResolver(const char* answer)
        : state_(std::make_shared<State>()) {
        state_->answer = address_of(answer);
    }
    ~StallingResolver() {
        release();
        wait_until_unused();
    }
    StallingResolver(const StallingResolver&) = delete;
    StallingResolver& operator=(const StallingResolver&) = delete;

    HostResolver resolver() const {
        return [state = state_](const QByteArray&, in_addr* address) {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->wake.wait_for(lock, 5s, [&] { return state->released; });
            *address = state->answer;
            return 0;
        };
    }

    void release() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->released = true;
        state_->wake.notify_all();
    }

    // True once no lookup thread holds the resolver any more: its answer is in the cache.
    bool wait_until_unused() const {
        const auto limit = Clock::now() + 10s;
        while (state_.use_count() > 1 && Clock::now() < limit)
            std::this_thread::sleep_for(5ms);
        return state_.use_count() == 1;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        bool released = false;
        in_addr answer{};
    };
    std::shared_ptr<State> state_;
};

} // namespace

class HostLookupTest : public QObject {
    Q_OBJECT

private slots:
    void addresses_need_no_resolver_data();
    void addresses_need_no_resolver();
    void slow_resolver_is_left_behind_and_its_late_answer_kept();
    void interrupt_breaks_the_wait_off();
    void resolver_errors_data();
    void resolver_errors();
};

void HostLookupTest::addresses_need_no_resolver_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("address");

    QTest::newRow("dotted") << "192.168.4.20"
                            << "192.168.4.20";
    QTest::newRow("loopback") << "127.0.0.1"
                              << "127.0.0.1";
    QTest::newRow("short form, as the resolver reads it") << "127.1"
                                                          << "127.0.0.1";
}

void HostLookupTest::addresses_need_no_resolver() {
    QFETCH(QString, host);
    QFETCH(QString, address);

    std::atomic<int> calls{0};
    const HostResolver counting = [&calls](const QByteArray&, in_addr*) {
        ++calls;
        return EAI_FAIL;
    };
    in_addr found{};
    QString error;
    QCOMPARE(lookup_ipv4(host, 1000ms, -1, &found, &error, counting), LookupOutcome::Found);
    QCOMPARE(text_of(found), address);
    QCOMPARE(calls.load(), 0);
}

void HostLookupTest::slow_resolver_is_left_behind_and_its_late_answer_kept() {
    const QString host = QStringLiteral("mount-board.local");
    StallingResolver first_time("192.0.2.7");
    in_addr found{};
    QString error;
    auto start = Clock::now();
    QCOMPARE(lookup_ipv4(host, 300ms, -1, &found, &error, first_time.resolver()),
             LookupOutcome::TimedOut);
    double elapsed = seconds_since(start);
    QCOMPARE(error, QStringLiteral("host name lookup timed out"));
    // The limit, not the resolver's five seconds; loose, to tell the two apart.
    QVERIFY2(elapsed > 0.25 && elapsed < 2.5, qPrintable(QString::number(elapsed)));

    // The answer comes late; the next lookup of the name, stalled in turn, uses it.
    first_time.release();
    QVERIFY(first_time.wait_until_unused());
    StallingResolver second_time("192.0.2.99");
    start = Clock::now();
    QCOMPARE(lookup_ipv4(host, 300ms, -1, &found, &error, second_time.resolver()),
             LookupOutcome::Found);
    QCOMPARE(text_of(found), QStringLiteral("192.0.2.7"));
    elapsed = seconds_since(start);
    QVERIFY2(elapsed < 2.5, qPrintable(QString::number(elapsed)));

    // Kept for that name only.
    QCOMPARE(lookup_ipv4(QStringLiteral("other-board.local"), 300ms, -1, &found, &error,
                         second_time.resolver()),
             LookupOutcome::TimedOut);
}

void HostLookupTest::interrupt_breaks_the_wait_off() {
    const int interrupt_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    QVERIFY(interrupt_fd >= 0);
    StallingResolver stalled("192.0.2.8");
    std::thread interrupter([interrupt_fd] {
        std::this_thread::sleep_for(100ms);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(interrupt_fd, &one, sizeof one);
    });

    in_addr found{};
    QString error;
    const auto start = Clock::now();
    const LookupOutcome outcome = lookup_ipv4(QStringLiteral("interrupted.local"), 5000ms,
                                              interrupt_fd, &found, &error, stalled.resolver());
    const double elapsed = seconds_since(start);
    interrupter.join();
    ::close(interrupt_fd);

    QCOMPARE(outcome, LookupOutcome::Interrupted);
    QCOMPARE(error, QStringLiteral("Operation canceled"));
    QVERIFY2(elapsed < 2.5, qPrintable(QString::number(elapsed)));
}

void HostLookupTest::resolver_errors_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error_number");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown name") << "no-such-mount.invalid" << EAI_NONAME << 0
                                  << "Name or service not known";
    QTest::newRow("name server not answering")
        << "flaky-dns.local" << EAI_AGAIN << 0 << "Temporary failure in name resolution";
    QTest::newRow("system error: the error number's text")
        << "system-error.local" << EAI_SYSTEM << ECONNREFUSED << "Connection refused";
    QTest::newRow("null character, the resolver not asked")
        << QString::fromLatin1("mount\0board", 11) << EAI_FAIL << 0
        << "host name contains a null character";
}

void HostLookupTest::resolver_errors() {
    QFETCH(QString, host);
    QFETCH(int, status);
    QFETCH(int, error_number);
    QFETCH(QString, error);

    const HostResolver failing = [status, error_number](const QByteArray&, in_addr*) {
        errno = error_number;
        return status;
    };
    in_addr found{};
    QString told;
    QCOMPARE(lookup_ipv4(host, 2000ms, -1, &found, &told, failing), LookupOutcome::Failed);
    QCOMPARE(told, error);
}

QTEST_GUILESS_MAIN(HostLookupTest)
#include "test_host_lookup.moc"
