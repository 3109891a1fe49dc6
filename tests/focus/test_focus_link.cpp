// The focus link against a stand-in focuser on the loopback: what each kind of focuser is
// sent for a notch, how each answer of its driver is reported, the move refused before it is
// sent, the start's check, and the abort of a move under way when control ends.

#include "focus/focus_link.h"
#include "mount/focus_input_gate.h"
#include "tests/focus/fake_focuser_server.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The most any one wait takes; each ends as soon as its condition holds.
constexpr int LIMIT_MS = 5000;
using Kind = FakeFocuserServer::Kind;
using Answer = FakeFocuserServer::Answer;

// Lets every notch through, so that a notch held back in these tests was held back by the link's
// own rules.
struct OpenGate : FocusInputGate {
    bool admit_focus_input() override { return true; }
};

// What the link reported of a notch: "moved +10", "failed <reason>", "at limit".
class Outcomes {
public:
    // Must exist before the notch is sent, or its report is missed. receiver_ is the context of
    // the connections: the lambdas run in its thread, and they are cut when it is destroyed, which
    // happens before log goes. A positive count has no sign: 10 is logged as "moved 10", -10 as
    // "moved -10".
    explicit Outcomes(FocusLink& link) {
        QObject::connect(&link, &FocusLink::focus_moved, &receiver_, [this](int steps) {
            log << QStringLiteral("moved %1").arg(steps, 0, 10);
        });
        QObject::connect(
            &link, &FocusLink::focus_step_failed, &receiver_,
            [this](const QString& reason) { log << QStringLiteral("failed ") + reason; });
        QObject::connect(&link, &FocusLink::focus_at_limit, &receiver_,
                         [this](const QString&) { log << QStringLiteral("at limit"); });
    }
    QStringList log;

private:
    QObject receiver_;
};

// The spy is set up before the check starts, so its signal cannot slip by. No report within the
// limit counts as not ready, like any other outcome.
bool checked_ready(FocusLink& link, int port, const QString& device = FakeFocuserServer::DEVICE) {
    QSignalSpy checked(&link, &FocusLink::focuser_checked);
    link.check_focuser(QStringLiteral("127.0.0.1"), port, device);
    if (!checked.wait(LIMIT_MS))
        return false;
    return checked.at(0).at(0).value<FocuserCheck>().outcome == FocuserCheck::Outcome::Ready;
}

} // namespace

// Lets the table's columns carry the two enums as QVariant values.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Answer)

class TestFocusLink : public QObject {
    Q_OBJECT

private slots:
    void a_notch_data();
    void a_notch();
    void an_unknown_device_is_no_focuser();
    void a_move_under_way_is_aborted_and_confirmed();
};

// Direction 1 is out and -1 is in. The step is the 10 that a_notch() sets, so from 500 the targets
// are 510 and 490.
void TestFocusLink::a_notch_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("outcome");
    const QString abs = QStringLiteral("ABS_FOCUS_POSITION FOCUS_ABSOLUTE_POSITION=%1");
    const QString out = QStringLiteral("FOCUS_MOTION FOCUS_INWARD=Off FOCUS_OUTWARD=On");
    const QString in = QStringLiteral("FOCUS_MOTION FOCUS_INWARD=On FOCUS_OUTWARD=Off");
    QTest::newRow("absolute, Ok at once")
        << Kind::Absolute << Answer::Ok << 500 << 1 << QStringList{abs.arg(510)} << "moved 10";
    QTest::newRow("absolute, Busy then Ok") << Kind::Absolute << Answer::BusyThenOk << 500 << -1
                                            << QStringList{abs.arg(490)} << "moved -10";
    // The move does go out, and the reason reported is the driver's message word for word.
    QTest::newRow("absolute, Alert: the driver's words")
        << Kind::Absolute << Answer::Alert << 500 << 1 << QStringList{abs.arg(510)}
        << "failed Motor stalled";
    // The end itself is allowed: 990 + 10 is exactly 1000. In the next two rows 995 + 10 = 1005
    // and 5 - 10 = -5 lie outside, and nothing may reach the server.
    QTest::newRow("absolute, to FOCUS_MAX itself")
        << Kind::Absolute << Answer::Ok << 990 << 1 << QStringList{abs.arg(1000)} << "moved 10";
    QTest::newRow("absolute, past FOCUS_MAX: nothing sent")
        << Kind::Absolute << Answer::Ok << 995 << 1 << QStringList{} << "at limit";
    QTest::newRow("absolute, past 0: nothing sent")
        << Kind::Absolute << Answer::Ok << 5 << -1 << QStringList{} << "at limit";
    // The amount has no sign, so the direction must arrive first: -1 becomes FOCUS_INWARD=On and
    // then 10.
    QTest::newRow("relative: the direction, then the steps")
        << Kind::Relative << Answer::BusyThenOk << 500 << -1
        << QStringList{in, QStringLiteral("REL_FOCUS_POSITION FOCUS_RELATIVE_POSITION=10")}
        << "moved -10";
    QTest::newRow("timed: the direction, then the milliseconds")
        << Kind::Timed << Answer::Ok << 500 << 1
        << QStringList{out, QStringLiteral("FOCUS_TIMER FOCUS_TIMER_VALUE=10")} << "moved 10";
}

// The commands are compared after the outcome has come in, when the server has already recorded
// all that led to it. The list holds the notch's commands alone, which also shows that the check
// before it sent none.
void TestFocusLink::a_notch() {
    QFETCH(Kind, kind);
    QFETCH(Answer, answer);
    QFETCH(int, position);
    QFETCH(int, direction);
    QFETCH(QStringList, sent);
    QFETCH(QString, outcome);
    FakeFocuserServer server(kind, answer, position);
    OpenGate gate;
    FocusLink link(gate);
    link.set_options({10, 100});
    Outcomes outcomes(link);
    QVERIFY(checked_ready(link, server.port()));
    link.focus_step(direction, std::chrono::steady_clock::now());
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.log, QStringList{outcome}, LIMIT_MS);
    QCOMPARE(server.commands(), sent);
}

// The server defines its one device whatever name is asked for, so "Nobody" never turns up. The
// outcome is read here directly because checked_ready() tells only ready from not ready.
void TestFocusLink::an_unknown_device_is_no_focuser() {
    FakeFocuserServer server(Kind::Absolute, Answer::Ok);
    OpenGate gate;
    FocusLink link(gate);
    QSignalSpy checked(&link, &FocusLink::focuser_checked);
    link.check_focuser(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("Nobody"));
    QVERIFY(checked.wait(LIMIT_MS));
    QCOMPARE(int(checked.at(0).at(0).value<FocuserCheck>().outcome),
             int(FocuserCheck::Outcome::UnknownDevice));
}

// No options are set, so the expected 510 also pins the default step: 500 + 10.
void TestFocusLink::a_move_under_way_is_aborted_and_confirmed() {
    FakeFocuserServer server(Kind::Absolute, Answer::BusyUntilAborted);
    OpenGate gate;
    FocusLink link(gate);
    QVERIFY(checked_ready(link, server.port()));
    QSignalSpy aborted(&link, &FocusLink::focus_aborted);
    link.focus_step(1, std::chrono::steady_clock::now());
    // Control may end only once the move is seen under way; before that there might be nothing to
    // abort.
    QTRY_VERIFY_WITH_TIMEOUT(link.snapshot().focuser.moving, LIMIT_MS);
    // A notch that waits behind the move goes nowhere once control ends.
    link.focus_step(1, std::chrono::steady_clock::now());
    link.end_control();
    QTRY_COMPARE_WITH_TIMEOUT(aborted.size(), 1, LIMIT_MS);
    // The whole list is compared, so a command from the second notch would fail the test.
    QCOMPARE(server.commands(),
             (QStringList{QStringLiteral("ABS_FOCUS_POSITION FOCUS_ABSOLUTE_POSITION=510"),
                          QStringLiteral("FOCUS_ABORT_MOTION ABORT=On")}));
    QVERIFY(link.finish(std::chrono::milliseconds(LIMIT_MS)));
}

// Runs with a QCoreApplication: the waits get their event loop, and no display is needed.
QTEST_GUILESS_MAIN(TestFocusLink)
#include "test_focus_link.moc"
