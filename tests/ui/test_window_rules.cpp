// The window's rules without a window: for each mode and input, the step the window takes.
// Every pair not in the table does nothing.

#include "ui/window_rules.h"

#include <QtTest>
#include <set>
#include <utility>

// Checks window_step() against one table of rules, from both sides. The step test runs once per
// rule and compares the step returned with the one listed, while a second test walks the full grid
// of modes and inputs and expects S::None wherever no rule matches. Both read the same table, so a
// changed rule is edited in one place. The metatype declarations let the three enums travel
// through Qt's test data columns.
Q_DECLARE_METATYPE(WindowMode)
Q_DECLARE_METATYPE(WindowInput)
Q_DECLARE_METATYPE(WindowStep)

namespace {

using M = WindowMode;
using I = WindowInput;
using S = WindowStep;

// Together with ALL_INPUTS this spans the grid of 5 x 8 = 40 pairs. A new enumerator has to be
// added by hand, or its unlisted pairs go unchecked.
const M ALL_MODES[] = {M::Idle, M::Starting, M::WaitingForMouse, M::Controlling, M::Refused};
const I ALL_INPUTS[] = {I::Toggle,     I::Escape,       I::Close,      I::CaptureEnded,
                        I::MountReady, I::MountRefused, I::MouseFreed, I::RefusalRead};

struct Rule {
    const char* name;
    M mode;
    I input;
    S step;
};

// Every pair that does something.
const Rule RULES[] = {
    {"idle: the button starts", M::Idle, I::Toggle, S::StartControlMode},
    {"after a refusal the button starts again", M::Refused, I::Toggle, S::StartControlMode},
    {"the button breaks a start off", M::Starting, I::Toggle, S::CancelStart},
    {"Escape breaks a start off", M::Starting, I::Escape, S::CancelStart},
    {"closing breaks a start off", M::Starting, I::Close, S::CancelStart},
    {"the button breaks the wait for the mouse off", M::WaitingForMouse, I::Toggle, S::CancelStart},
    {"Escape breaks the wait for the mouse off", M::WaitingForMouse, I::Escape, S::CancelStart},
    {"closing breaks the wait for the mouse off", M::WaitingForMouse, I::Close, S::CancelStart},
    {"the button leaves control mode", M::Controlling, I::Toggle, S::LeaveControlMode},
    {"Escape leaves control mode", M::Controlling, I::Escape, S::LeaveControlMode},
    {"closing leaves control mode", M::Controlling, I::Close, S::LeaveControlMode},
    {"a capture error leaves control mode", M::Controlling, I::CaptureEnded, S::LeaveControlMode},
    {"the mount is there: the mouse is taken", M::Starting, I::MountReady, S::TakeMouse},
    {"no mount: the start is refused", M::Starting, I::MountRefused, S::RefuseStart},
    {"the last worker let the mouse go", M::WaitingForMouse, I::MouseFreed, S::LaunchCaptureWorker},
    {"the refusal is read", M::Refused, I::RefusalRead, S::ComeToRest},
};

} // namespace

class WindowRulesTest : public QObject {
    Q_OBJECT

private slots:
    void step_data();
    void step();
    void every_other_pair_does_nothing();
};

// Qt pairs this with step() by the _data suffix and runs it first. The column names must match the
// QFETCH variables there, and each row streams its values in column order.
void WindowRulesTest::step_data() {
    QTest::addColumn<WindowMode>("mode");
    QTest::addColumn<WindowInput>("input");
    QTest::addColumn<WindowStep>("expected");
    for (const Rule& rule : RULES)
        QTest::newRow(rule.name) << rule.mode << rule.input << rule.step;
}

void WindowRulesTest::step() {
    QFETCH(WindowMode, mode);
    QFETCH(WindowInput, input);
    QFETCH(WindowStep, expected);
    QCOMPARE(window_step(mode, input), expected);
}

// Among them: a check or a worker's end that comes after the start was broken off, Escape
// and closing at rest, and a second start while one is under way.
void WindowRulesTest::every_other_pair_does_nothing() {
    // Holds the 16 pairs that have a rule, leaving 24 to check here. Idle with Escape, for
    // example, is not in the set, so its step must be S::None.
    std::set<std::pair<M, I>> ruled;
    for (const Rule& rule : RULES)
        ruled.insert({rule.mode, rule.input});
    for (const M mode : ALL_MODES) {
        for (const I input : ALL_INPUTS) {
            // QFAIL returns from the test, so only the first wrong pair is reported, with its enum
            // values as numbers.
            if (ruled.count({mode, input}) == 0 && window_step(mode, input) != S::None)
                QFAIL(qPrintable(QStringLiteral("mode %1, input %2 takes step %3")
                                     .arg(int(mode))
                                     .arg(int(input))
                                     .arg(int(window_step(mode, input)))));
        }
    }
}

QTEST_APPLESS_MAIN(WindowRulesTest)
#include "test_window_rules.moc"
