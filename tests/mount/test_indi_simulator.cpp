// The mount link against Debian's INDI server and its telescope simulator: the live session
// finds the mount (or says which devices the server has), follows what the mount does,
// whoever changes it, and carries the commands; the connections of the fallback apply them
// too, and a start held on the way is never applied after the stop that followed it. The
// link's measure of its round trip reaches no other client of the server.
// Skipped when the server is not installed, unless CORVALEN_REQUIRE_ALL=1.

#include "indi/ekos_mount_proxy.h"
#include "indi/indi_commands.h"
#include "input/gesture_mapper.h"
#include "mount/mount_link.h"
#include "tests/mount/link_signal_log.h"
#include "tests/support/indi/diagnostics_capture.h"
#include "tests/support/indi/holding_relay.h"
#include "tests/support/indi/indi_simulator.h"
#include "tests/support/indi/raw_indi_session.h"
#include "tests/support/indi/recording_indi_server.h"
#include "tests/support/indi/slew_rate_replies.h"

#include <QtTest>
#include <linux/input-event-codes.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr int APPLY_LIMIT_MS = 5000;
// How long the relay holds the first connection back: longer than a command waits for
// its acknowledgement (1 s), as on a link that retransmits.
constexpr auto HOLD = 1500ms;
// How long the simulator is watched after the stop: well past the held start's delivery.
constexpr auto WATCH = 2500ms;

double primary_axis(const IndiSimulator& simulator) {
    bool ok = false;
    const double degrees = simulator.get(QStringLiteral("MOUNT_AXES.PRIMARY")).toDouble(&ok);
    return ok ? degrees : qQNaN();
}

// How often the driver works out and publishes where the mount is.
int polling_period_ms(const IndiSimulator& simulator) {
    bool ok = false;
    const int period = simulator.get(QStringLiteral("POLLING_PERIOD.PERIOD_MS")).toInt(&ok);
    return ok && period > 0 ? period : 1000;
}

// What the link's close after a move without acknowledgement used to be: write, close.
bool send_and_close(int port, const QByteArray& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback_address(port);
    const bool sent =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) ==
            bytes.size();
    ::close(fd);
    return sent;
}

} // namespace

class IndiSimulatorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void move_west_moves_the_mount_until_stop();
    void tracking_follows_the_toggle();
    void set_slew_rate_changes_the_simulator_rate();
    void check_finds_the_simulator();
    void check_refuses_an_unknown_name_then_takes_the_right_one();
    void session_moves_and_stops_the_mount();
    void tracking_and_rate_follow_another_client();
    void parked_mount_refuses_motion_at_once();
    void stop_arrives_after_a_fast_wheel_spin();
    void held_start_is_never_applied_after_the_stop();
    void held_start_closed_in_order_arrives_late();
    void round_trip_measure_reaches_no_other_client();
    void cleanupTestCase();

private:
    IndiSimulator simulator_;
    std::unique_ptr<EkosMountProxy> proxy_;
};

void IndiSimulatorTest::initTestCase() {
    const QString missing = IndiSimulator::missing_tools();
    if (!missing.isEmpty()) {
        if (qgetenv("CORVALEN_REQUIRE_ALL") == "1")
            QFAIL(qPrintable(missing));
        QSKIP(qPrintable(missing));
    }
    QString error;
    QVERIFY2(simulator_.start(&error), qPrintable(error));
}

void IndiSimulatorTest::init() {
    proxy_ = std::make_unique<EkosMountProxy>(QStringLiteral("127.0.0.1"), simulator_.port(),
                                              QLatin1String(IndiSimulator::DEVICE));
}

void IndiSimulatorTest::move_west_moves_the_mount_until_stop() {
    const double before = primary_axis(simulator_);
    QVERIFY(!qIsNaN(before));

    DiagnosticsCapture diagnostics;
    QCOMPARE(proxy_->move(Motion::West).kind, MountAnswer::Kind::Delivered);
    QTRY_COMPARE_WITH_TIMEOUT(simulator_.get("TELESCOPE_MOTION_WE.MOTION_WEST"), QString("On"),
                              APPLY_LIMIT_MS);
    QCOMPARE(simulator_.get("TELESCOPE_MOTION_WE.MOTION_EAST"), QString("Off"));
    // The motion goes on after our connection has closed, until the stop.
    QTRY_VERIFY_WITH_TIMEOUT(primary_axis(simulator_) > before + 1.0, APPLY_LIMIT_MS);

    QCOMPARE(proxy_->stop().kind, MountAnswer::Kind::Delivered);
    // The server had read and passed on the stop when stop() returned.
    QCOMPARE(simulator_.get("TELESCOPE_MOTION_WE.MOTION_WEST"), QString("Off"));
    QCOMPARE(proxy_->read_motion_state().kind, MountAnswer::Kind::Confirmed);
    QCOMPARE(diagnostics.finish(), QStringList());
    QCOMPARE(simulator_.get("TELESCOPE_MOTION_WE.MOTION_EAST"), QString("Off"));
    QCOMPARE(simulator_.get("TELESCOPE_MOTION_NS.MOTION_NORTH"), QString("Off"));
    QCOMPARE(simulator_.get("TELESCOPE_MOTION_NS.MOTION_SOUTH"), QString("Off"));

    // Stopped means stopped: the axis and the switches stay where they are. The driver
    // publishes the position once more on its next poll after the stop; from then on two
    // readings a polling period apart agree.
    const int period_ms = polling_period_ms(simulator_);
    double stopped_at = primary_axis(simulator_);
    for (int poll = 0; poll < 10; ++poll) {
        QTest::qWait(period_ms + 100);
        const double polled = primary_axis(simulator_);
        if (polled == stopped_at)
            break;
        stopped_at = polled;
    }
    QTest::qWait(2 * period_ms);
    QCOMPARE(primary_axis(simulator_), stopped_at);
    QCOMPARE(simulator_.get("TELESCOPE_MOTION_WE.MOTION_WEST"), QString("Off"));
}

void IndiSimulatorTest::tracking_follows_the_toggle() {
    QCOMPARE(simulator_.get("TELESCOPE_TRACK_STATE.TRACK_ON"), QString("Off"));
    QCOMPARE(
        proxy_->send_indi_command(indi_commands::tracking_xml(proxy_->device_name(), true)).kind,
        MountAnswer::Kind::Delivered);
    QTRY_COMPARE_WITH_TIMEOUT(simulator_.get("TELESCOPE_TRACK_STATE.TRACK_ON"), QString("On"),
                              APPLY_LIMIT_MS);
    QCOMPARE(
        proxy_->send_indi_command(indi_commands::tracking_xml(proxy_->device_name(), false)).kind,
        MountAnswer::Kind::Delivered);
    QTRY_COMPARE_WITH_TIMEOUT(simulator_.get("TELESCOPE_TRACK_STATE.TRACK_OFF"), QString("On"),
                              APPLY_LIMIT_MS);
    QCOMPARE(simulator_.get("TELESCOPE_TRACK_STATE.TRACK_ON"), QString("Off"));
}

void IndiSimulatorTest::set_slew_rate_changes_the_simulator_rate() {
    for (int index : {0, 3, 1, 2}) {
        const QString member = QStringLiteral("TELESCOPE_SLEW_RATE.") + SIMULATOR_RATE_NAMES[index];
        QCOMPARE(proxy_
                     ->send_indi_command(indi_commands::slew_rate_xml(proxy_->device_name(),
                                                                      SIMULATOR_RATE_NAMES, index))
                     .kind,
                 MountAnswer::Kind::Delivered);
        QTRY_COMPARE_WITH_TIMEOUT(simulator_.get(member), QString("On"), APPLY_LIMIT_MS);
        for (const QString& other : SIMULATOR_RATE_NAMES) {
            if (other != SIMULATOR_RATE_NAMES[index])
                QCOMPARE(simulator_.get("TELESCOPE_SLEW_RATE." + other), QString("Off"));
        }
    }
}

void IndiSimulatorTest::check_finds_the_simulator() {
    MountLink link(std::make_unique<EkosMountProxy>(proxy_->indi_host(), proxy_->indi_port(),
                                                    proxy_->device_name()));
    LinkSignalLog log(link);
    DiagnosticsCapture diagnostics;
    link.check_mount(QStringLiteral("127.0.0.1"), simulator_.port(),
                     QLatin1String(IndiSimulator::DEVICE));
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, QStringList{"mount_checked(ready)"}, APPLY_LIMIT_MS);
    const MountSnapshot snapshot = link.snapshot();
    QCOMPARE(snapshot.link, LinkStatus::Connected);
    QCOMPARE(snapshot.mount.connected(), std::optional<bool>(true));
    QVERIFY(snapshot.mount.can_move());
    // The rates are the mount's own, with the one it has now.
    const SlewRates rates = snapshot.mount.slew_rates();
    QCOMPARE(rates.names, SIMULATOR_RATE_NAMES);
    QCOMPARE(rates.labels, SIMULATOR_RATE_LABELS);
    QCOMPARE(rates.names.value(rates.current),
             simulator_
                 .get_all(QStringList{"TELESCOPE_SLEW_RATE.1x", "TELESCOPE_SLEW_RATE.2x",
                                      "TELESCOPE_SLEW_RATE.3x", "TELESCOPE_SLEW_RATE.4x"})
                 .key(QStringLiteral("On"))
                 .mid(QStringLiteral("TELESCOPE_SLEW_RATE.").size()));
    QVERIFY(snapshot.mount.position().has_value());
    QCOMPARE(diagnostics.finish(), QStringList());
}

void IndiSimulatorTest::check_refuses_an_unknown_name_then_takes_the_right_one() {
    MountLink link(std::make_unique<EkosMountProxy>(proxy_->indi_host(), proxy_->indi_port(),
                                                    proxy_->device_name()));
    LinkSignalLog log(link);
    link.check_mount(QStringLiteral("127.0.0.1"), simulator_.port(),
                     QStringLiteral("Skywatcher Alt-Az"));
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, QStringList{"mount_checked(unknown device)"},
                              APPLY_LIMIT_MS * 2);
    QCOMPARE(log.last_check.devices, QStringList{QLatin1String(IndiSimulator::DEVICE)});
    QCOMPARE(log.last_check.server, QStringLiteral("127.0.0.1:%1").arg(simulator_.port()));

    // The corrected name works at once: nothing was left owed to the wrong one.
    QElapsedTimer timer;
    timer.start();
    link.check_mount(QStringLiteral("127.0.0.1"), simulator_.port(),
                     QLatin1String(IndiSimulator::DEVICE));
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 2, APPLY_LIMIT_MS);
    QCOMPARE(log.entries.last(), QStringLiteral("mount_checked(ready)"));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!link.stop_pending());
}

void IndiSimulatorTest::session_moves_and_stops_the_mount() {
    MountLink link(std::make_unique<EkosMountProxy>(proxy_->indi_host(), proxy_->indi_port(),
                                                    proxy_->device_name()));
    LinkSignalLog log(link);
    DiagnosticsCapture diagnostics;
    link.check_mount(QStringLiteral("127.0.0.1"), simulator_.port(),
                     QLatin1String(IndiSimulator::DEVICE));
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, QStringList{"mount_checked(ready)"}, APPLY_LIMIT_MS);

    link.move(Motion::West);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 2, APPLY_LIMIT_MS);
    QCOMPARE(log.entries.last(), QStringLiteral("direction_changed(WEST / LEFT)"));
    // Confirmed by the driver itself: the session has it, and so has the simulator.
    QCOMPARE(link.snapshot().mount.moving(MotionAxis::WestEast),
             std::optional<Motion>(Motion::West));
    QCOMPARE(simulator_.get("TELESCOPE_MOTION_WE.MOTION_WEST"), QString("On"));

    link.stop();
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 4, APPLY_LIMIT_MS);
    QCOMPARE(log.entries.mid(2), (QStringList{"stop_under_way", "stop_confirmed"}));
    QVERIFY(!link.snapshot().mount.any_motion());
    QCOMPARE(simulator_.get("TELESCOPE_MOTION_WE.MOTION_WEST"), QString("Off"));
    // Nothing went the fallback's way.
    QCOMPARE(diagnostics.finish(), QStringList());
}

void IndiSimulatorTest::tracking_and_rate_follow_another_client() {
    MountLink link(std::make_unique<EkosMountProxy>(proxy_->indi_host(), proxy_->indi_port(),
                                                    proxy_->device_name()));
    LinkSignalLog log(link);
    link.check_mount(QStringLiteral("127.0.0.1"), simulator_.port(),
                     QLatin1String(IndiSimulator::DEVICE));
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, QStringList{"mount_checked(ready)"}, APPLY_LIMIT_MS);

    // Another client switches tracking on and chooses the fastest rate.
    QVERIFY(simulator_.set(QStringLiteral("TELESCOPE_TRACK_STATE.TRACK_ON=On")));
    QVERIFY(simulator_.set(QStringLiteral("TELESCOPE_SLEW_RATE.4x=On")));
    QTRY_COMPARE_WITH_TIMEOUT(link.snapshot().mount.tracking(), std::optional<bool>(true),
                              APPLY_LIMIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(link.snapshot().mount.slew_rates().current, 3, APPLY_LIMIT_MS);

    // A click asks for the opposite of what the mount does; a step down goes from its rate.
    link.toggle_tracking();
    link.step_slew_rate(-1);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 3, APPLY_LIMIT_MS);
    QCOMPARE(log.entries.mid(1),
             (QStringList{"tracking_changed(false)", "slew_rate_changed(Find)"}));
    QCOMPARE(simulator_.get("TELESCOPE_TRACK_STATE.TRACK_OFF"), QString("On"));
    QCOMPARE(simulator_.get("TELESCOPE_SLEW_RATE.3x"), QString("On"));
}

void IndiSimulatorTest::parked_mount_refuses_motion_at_once() {
    MountLink link(std::make_unique<EkosMountProxy>(proxy_->indi_host(), proxy_->indi_port(),
                                                    proxy_->device_name()));
    LinkSignalLog log(link);
    link.check_mount(QStringLiteral("127.0.0.1"), simulator_.port(),
                     QLatin1String(IndiSimulator::DEVICE));
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, QStringList{"mount_checked(ready)"}, APPLY_LIMIT_MS);
    // Parked where it stands, so that the park needs no slew.
    QVERIFY(simulator_.set(QStringLiteral("TELESCOPE_PARK_OPTION.PARK_CURRENT=On")));
    QVERIFY(simulator_.set(QStringLiteral("TELESCOPE_PARK.PARK=On")));
    QTRY_COMPARE_WITH_TIMEOUT(link.snapshot().mount.parked(), std::optional<bool>(true),
                              APPLY_LIMIT_MS);

    link.move(Motion::West);
    link.toggle_tracking();
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 3, APPLY_LIMIT_MS);
    QCOMPARE(log.entries.mid(1), (QStringList{"move_failed(WEST / LEFT: parked: unpark it first)",
                                              "tracking_failed(false: parked: unpark it first)"}));
    QCOMPARE(simulator_.get("TELESCOPE_MOTION_WE.MOTION_WEST"), QString("Off"));

    QVERIFY(simulator_.set(QStringLiteral("TELESCOPE_PARK.UNPARK=On")));
    QTRY_COMPARE_WITH_TIMEOUT(link.snapshot().mount.parked(), std::optional<bool>(false),
                              APPLY_LIMIT_MS);
}

void IndiSimulatorTest::stop_arrives_after_a_fast_wheel_spin() {
    MountLink link(std::make_unique<EkosMountProxy>(proxy_->indi_host(), proxy_->indi_port(),
                                                    proxy_->device_name()));
    // Not QSignalSpy: it records on the emitting thread, the link's, unguarded.
    LinkSignalLog log(link);
    link.check_mount(QStringLiteral("127.0.0.1"), simulator_.port(),
                     QLatin1String(IndiSimulator::DEVICE));
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, QStringList{"mount_checked(ready)"}, APPLY_LIMIT_MS);
    const auto confirmed = [&log] {
        return log.entries.count(QStringLiteral("stop_confirmed"));
    };
    // Events a second apart, and the debounce's hold on the release over at once.
    auto now = std::chrono::steady_clock::now();
    GestureMapper mapper(link, link, [&now] { return now; });
    for (int round = 0; round < 10; ++round) {
        // 50 steps between the press and the release, as a fast spin gives them.
        // Down, the spin ends below the slowest rate, at the simulator's guide pulses, which
        // leave its rate as it was; a press there sends a pulse.
        const int direction = round % 2 == 0 ? 1 : -1;
        mapper.handle_event(EV_KEY, BTN_LEFT, 1, now);
        for (int step = 0; step < 50; ++step)
            mapper.handle_event(EV_REL, REL_WHEEL, direction, now);
        now += std::chrono::seconds(1);
        mapper.handle_event(EV_KEY, BTN_LEFT, 0, now);
        now += std::chrono::seconds(1);
        mapper.handle_timers();

        // Confirmed from the simulator's own motion state.
        QTRY_COMPARE_WITH_TIMEOUT(confirmed(), round + 1, APPLY_LIMIT_MS);
        QCOMPARE(simulator_.get("TELESCOPE_MOTION_WE.MOTION_WEST"), QString("Off"));
        QCOMPARE(simulator_.get("TELESCOPE_MOTION_WE.MOTION_EAST"), QString("Off"));
        if (direction > 0) {
            QTRY_COMPARE_WITH_TIMEOUT(
                simulator_.get("TELESCOPE_SLEW_RATE." + SIMULATOR_RATE_NAMES[3]), QString("On"),
                APPLY_LIMIT_MS);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(link.snapshot().rates().list.current_label(),
                                      QString(GUIDE_PULSES_LABEL), APPLY_LIMIT_MS);
        }
    }
    QVERIFY2(log.entries.filter(QStringLiteral("move_failed")).isEmpty(),
             qPrintable(log.entries.join(", ")));
}

void IndiSimulatorTest::held_start_is_never_applied_after_the_stop() {
    HoldingRelay relay(simulator_.port(), HOLD);
    MountLink link(std::make_unique<EkosMountProxy>(QStringLiteral("127.0.0.1"), relay.port(),
                                                    QLatin1String(IndiSimulator::DEVICE)));
    LinkSignalLog log(link);
    DiagnosticsCapture diagnostics;

    link.move(Motion::West); // held on the way
    QTest::qWait(300);
    link.stop(); // the release, on fresh connections that pass at once
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, (QStringList{"stop_under_way", "stop_confirmed"}),
                              APPLY_LIMIT_MS);

    // The start was reset with its connection: it never reaches the mount.
    const auto until = std::chrono::steady_clock::now() + WATCH;
    while (std::chrono::steady_clock::now() < until) {
        QCOMPARE(simulator_.get("TELESCOPE_MOTION_WE.MOTION_WEST"), QString("Off"));
        QTest::qWait(50);
    }
    QCOMPARE(relay.held(), HoldingRelay::Held::Dropped);
    QCOMPARE(log.entries, (QStringList{"stop_under_way", "stop_confirmed"}));
    diagnostics.finish();
}

void IndiSimulatorTest::held_start_closed_in_order_arrives_late() {
    // The path itself: a start whose connection ended in order is applied when it comes
    // through, after a stop sent meanwhile. What the link must never leave behind.
    HoldingRelay relay(simulator_.port(), HOLD);
    const QByteArray west = indi_commands::move_xml(proxy_->device_name(), Motion::West).toUtf8();
    QVERIFY(send_and_close(relay.port(), west));
    QCOMPARE(proxy_->stop().kind, MountAnswer::Kind::Delivered);
    QCOMPARE(simulator_.get("TELESCOPE_MOTION_WE.MOTION_WEST"), QString("Off"));

    QTRY_COMPARE_WITH_TIMEOUT(relay.held(), HoldingRelay::Held::Forwarded, APPLY_LIMIT_MS);
    QCOMPARE(simulator_.get("TELESCOPE_MOTION_WE.MOTION_WEST"), QString("On"));
    QCOMPARE(proxy_->stop().kind, MountAnswer::Kind::Delivered);
    QCOMPARE(simulator_.get("TELESCOPE_MOTION_WE.MOTION_WEST"), QString("Off"));
}

// A plain client of the same server, subscribed to the mount as Ekos is, gets only what the
// driver reports of the mount while the link follows it, idle and with a move held: the
// question that measured the round trip every 2 s gave it the mount's CONNECTION each time.
// Each window holds three of the link's probes.
void IndiSimulatorTest::round_trip_measure_reaches_no_other_client() {
    const int window_ms = 3 * int(IndiSession::ROUND_TRIP_PROBE_INTERVAL.count()) + 1000;
    const QString device = QLatin1String(IndiSimulator::DEVICE);
    RawIndiSession other;
    QVERIFY(other.open(simulator_.port()));
    QVERIFY(other.write("<getProperties version=\"1.7\" device=\"" + device.toUtf8() + "\"/>\n"));
    MountLink link(std::make_unique<EkosMountProxy>(proxy_->indi_host(), proxy_->indi_port(),
                                                    proxy_->device_name()));
    LinkSignalLog log(link);
    link.check_mount(QStringLiteral("127.0.0.1"), simulator_.port(), device);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, QStringList{"mount_checked(ready)"}, APPLY_LIMIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(link.snapshot().round_trip.has_value(), APPLY_LIMIT_MS);
    // The definitions that the link's subscription made the driver send every client.
    QList<IndiElement> read;
    other.read_until([](const IndiElement&) { return false; }, &read, 1000);

    // Anything else is news of the measure, or of a question asked.
    const auto not_the_drivers_reports = [&](const char* phase) {
        QList<IndiElement> window;
        other.read_until([](const IndiElement&) { return false; }, &window, window_ms);
        QStringList others;
        for (const IndiElement& element : window) {
            if (!element.kind.startsWith(QLatin1String("set")) || element.device() != device)
                others << element.kind + QLatin1Char(' ') + element.name();
        }
        qInfo("%s: %lld messages of the driver's in %d ms, %lld others", phase,
              static_cast<long long>(window.size() - others.size()), window_ms,
              static_cast<long long>(others.size()));
        return others;
    };
    QCOMPARE(not_the_drivers_reports("idle"), QStringList());

    link.move(Motion::West);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 2, APPLY_LIMIT_MS);
    QCOMPARE(log.entries.last(), QStringLiteral("direction_changed(WEST / LEFT)"));
    // The move itself, echoed and answered.
    other.read_until([](const IndiElement&) { return false; }, &read, 500);
    QCOMPARE(not_the_drivers_reports("moving"), QStringList());
    link.stop();
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 4, APPLY_LIMIT_MS);
    QCOMPARE(log.entries.last(), QStringLiteral("stop_confirmed"));
}

void IndiSimulatorTest::cleanupTestCase() {
    simulator_.stop();
}

QTEST_GUILESS_MAIN(IndiSimulatorTest)
#include "test_indi_simulator.moc"
