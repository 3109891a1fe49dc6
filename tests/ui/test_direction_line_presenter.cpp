// The direction line's rules on made-up sequences of the link's reports, without a window:
// which report holds the line, that only a confirmed stop hands it to the mount's own
// reports (and the next report of the link takes it back), "LOCKED" over all but an alarm
// without losing what it covers; and the note of a wrong direction: shown only of its period
// of control mode, server and mount, its fix offered only while the setting has the value the
// note was made for, and the one setting a click turns round.

#include "indi/indi_message.h"
#include "ui/direction_line_presenter.h"
#include "ui/palette.h"

#include <QtTest>

namespace {

// These two stand for the server and mount the window is on now. NoteScript passes them as the
// current context of each report, so a mismatch naming another server or device is foreign to it.
const QString SERVER = QStringLiteral("127.0.0.1:7624");
const QString DEVICE = QStringLiteral("M");
// The direction text handed to the presenter with a move; the expected lines below repeat it word
// for word, so a change here must be made there too.
const QString MOVE = QStringLiteral("WEST / LEFT");

// Builds a definition message, sends it through the real parser and applies the result to `mount`.
// `members` is a list of name=value pairs parted by spaces: "CONNECT=On DISCONNECT=Off" becomes
// two defSwitch elements. Each pair needs its '=', since `pair[1]` is read without a check, and
// neither names nor values may hold a space. Nothing is escaped for XML.
void apply(MountState* mount, const QString& property, const QString& state,
           const QString& members) {
    QString xml = QStringLiteral("<defSwitchVector device=\"M\" name=\"%1\" state=\"%2\">")
                      .arg(property, state);
    for (const QString& member : members.split(' ', Qt::SkipEmptyParts)) {
        const QStringList pair = member.split('=');
        xml += QStringLiteral("<defSwitch name=\"%1\">%2</defSwitch>").arg(pair[0], pair[1]);
    }
    xml += QStringLiteral("</defSwitchVector>");
    const ParsedIndiMessage parsed = parse_indi_message(xml.toUtf8());
    // On failure this records the failure and leaves this helper, not its caller, which would go
    // on with a mount lacking the property. QVERIFY2 returns without a value, so the function has
    // to stay void and write through the pointer.
    QVERIFY2(parsed.outcome == ParsedIndiMessage::Outcome::Parsed, qPrintable(xml));
    mount->apply(parsed.message);
}

// A connected mount whose session reports `motion`: "still", "west" or "north".
MountState mount_moving(const QString& motion) {
    // Built from nothing on each call, so no motion of an earlier mount lingers. "still" is not
    // looked for: a word other than "west" or "north" gives both axes Idle with all four motion
    // switches Off.
    MountState mount;
    apply(&mount, "CONNECTION", "Ok", "CONNECT=On DISCONNECT=Off");
    // A moving axis is given by two things at once, the state Busy and its direction switch On;
    // the other axis stays Idle and Off. Keep the two conditions of a call in step, or the mount
    // contradicts itself.
    apply(&mount, "TELESCOPE_MOTION_NS", motion == "north" ? "Busy" : "Idle",
          motion == "north" ? "MOTION_NORTH=On MOTION_SOUTH=Off"
                            : "MOTION_NORTH=Off MOTION_SOUTH=Off");
    apply(&mount, "TELESCOPE_MOTION_WE", motion == "west" ? "Busy" : "Idle",
          motion == "west" ? "MOTION_WEST=On MOTION_EAST=Off" : "MOTION_WEST=Off MOTION_EAST=Off");
    return mount;
}

// Turns a style sheet into a short word, so that rows and failure output stay readable. An unknown
// style comes back as it is and so fails the comparison with its full text shown. The three
// constants must differ: of two equal ones, the first tested here would win.
QString style_name(const QString& style) {
    if (style == DIRECTION_STYLE)
        return QStringLiteral("plain");
    if (style == DIRECTION_ALARM_STYLE)
        return QStringLiteral("alarm");
    if (style == DIRECTION_LOCKED_STYLE)
        return QStringLiteral("locked");
    return style;
}

// The reports and the window's moments as the window hands them to the presenter, with the
// mount as the link's snapshot has it.
struct LineScript {
    DirectionLinePresenter presenter;
    MountState mount = mount_moving("still");
    // Handed over with a confirmed stop and with a mount report. Changing it calls nothing in the
    // presenter, so the line can't react until the next such step.
    bool in_control_mode = true;

    // One step is one call on the presenter, apart from the end of control mode, which just
    // changes the flag. A misspelt step fails the test through QFAIL, which leaves this function
    // alone; the loop in line() still runs the steps that follow.
    void run(const QString& step) {
        if (step == "move")
            presenter.moving(MOVE);
        else if (step == "failed")
            presenter.move_failed(MOVE, QString());
        else if (step == "refused")
            presenter.move_failed(MOVE, QStringLiteral("parked: unpark it first"));
        else if (step == "unanswered")
            presenter.move_unconfirmed(MOVE);
        else if (step == "stopping")
            presenter.stop_under_way();
        else if (step == "stop unconfirmed")
            presenter.stop_unconfirmed();
        else if (step == "stop confirmed")
            presenter.stop_confirmed(mount, in_control_mode);
        else if (step.startsWith("mount: ")) {
            // mid(7) cuts off "mount: ", so "mount: north" leaves "north". The new mount is kept
            // before it is reported, because a later "stop confirmed" passes the same snapshot.
            mount = mount_moving(step.mid(7));
            presenter.mount_reported(mount, in_control_mode);
        } else if (step == "control mode ends")
            in_control_mode = false;
        else if (step == "lock" || step == "unlock")
            presenter.lock_changed(step == "lock");
        else if (step == "focus" || step == "focus ends")
            presenter.focusing_changed(step == "focus");
        else
            QFAIL(qPrintable("no such step: " + step));
    }
};

using Fix = DirectionMismatch::Fix;

// The note's sequences: the reversal for pier side East is the one every report names, set
// wrong on purpose at first; a click on the fix sets what the presenter gives, as the window
// does.
struct NoteScript {
    DirectionLinePresenter presenter;
    // The reversal starts on and the other options keep their defaults, so a row in which nothing
    // turns it round ends with `reversed` true.
    MotionOptions options = [] {
        MotionOptions wrong;
        wrong.reverse_north_south_pier_east = true;
        return wrong;
    }();
    bool in_control_mode = true;

    // `reversal_on` is the value the move went out with, while `options` holds the value now; the
    // two differ when the setting was turned round in between. The fix is always for pier side
    // East.
    void report(bool fix_offered, bool reversal_on, const QString& server = SERVER,
                const QString& device = DEVICE) {
        DirectionMismatch mismatch;
        mismatch.pier_side = PierSide::East;
        mismatch.fix = Fix::ReverseNorthSouthPierEast;
        mismatch.reversal_on = reversal_on;
        mismatch.fix_offered = fix_offered;
        mismatch.server = server;
        mismatch.device = device;
        // The context is always SERVER and DEVICE, whatever the mismatch names. That difference is
        // what the rows for another server or mount test.
        presenter.mismatch_reported(mismatch, {in_control_mode, SERVER, DEVICE, options});
    }

    // The presenter must be told before `options` is overwritten: it gets the old and the new
    // value, and afterwards both would be the same.
    void changed_by_hand(MotionOptions now) {
        presenter.options_changed(options, now);
        options = now;
    }

    void run(const QString& step) {
        // Read at the start of the step, so it is the setting as the earlier steps left it.
        // `!east` is then the value before the last turn.
        const bool east = options.reverse_north_south_pier_east;
        if (step == "one wrong move")
            report(false, east);
        else if (step == "second wrong move")
            report(true, east);
        // The move went out before the user turned the reversal round.
        else if (step == "second wrong move, made with the other value")
            report(true, !east);
        else if (step == "second wrong move, of another server")
            report(true, east, QStringLiteral("127.0.0.1:7625"));
        else if (step == "second wrong move, of another mount")
            report(true, east, SERVER, QStringLiteral("Mount Two"));
        else if (step == "click the fix") {
            // An empty result means there is nothing to set, and the options stay. A click does
            // not go through options_changed(), so the rows that expect "none" after it rely on
            // take_fix() itself dropping the note.
            if (const std::optional<MotionOptions> fixed = presenter.take_fix(options))
                options = *fixed;
        } else if (step == "turn the reversal round by hand") {
            MotionOptions now = options;
            now.reverse_north_south_pier_east = !east;
            changed_by_hand(now);
        } else if (step == "change the move limit") {
            MotionOptions now = options;
            now.move_limit = std::chrono::seconds(30);
            changed_by_hand(now);
        } else if (step == "a move goes as meant")
            presenter.clear_note();
        else if (step == "control mode ends") {
            // The note is cleared as the mode ends; the flag then goes with later reports, which
            // must not bring a note back.
            presenter.clear_note();
            in_control_mode = false;
        } else
            QFAIL(qPrintable("no such step: " + step));
    }

    // Reduces the note to three words: no note, a note alone, or a note offering its fix. The
    // wording of the note is not compared here.
    QString note() const {
        const std::optional<DirectionNoteLines> note = presenter.note();
        if (!note)
            return QStringLiteral("none");
        return note->fix_offered ? QStringLiteral("with its fix") : QStringLiteral("said");
    }
};

} // namespace

// Qt Test runs the private slots as tests and takes the rows of line() from line_data() and those
// of note() from note_data(). The pairing is by name, so rename both together.
class DirectionLinePresenterTest : public QObject {
    Q_OBJECT

private slots:
    void line_data();
    void line();
    void note_data();
    void note();
};

// Columns are fetched by name and type in line(), and values must follow in the order of the
// columns: steps, text, style.
void DirectionLinePresenterTest::line_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("style");

    // "(Stop)" belongs to control mode; outside it the same state reads "Direction: STOPPED", as
    // rows below expect.
    const QString stopped = QStringLiteral("Direction: STOPPED (Stop)");
    const QString unconfirmed =
        QStringLiteral("Direction: STOP NOT CONFIRMED\nThe mount may still be moving. Still "
                       "trying...");
    const QString moving_north =
        QStringLiteral("Direction: MOVING NORTH / UP\nReported by the mount, not sent from here.");
    const QString locked = QStringLiteral("LOCKED\nHold the wheel button 2 s to unlock");
    const QString west = QStringLiteral("Direction: WEST / LEFT");

    QTest::newRow("nothing reported yet") << QStringList{} << stopped << "plain";
    QTest::newRow("a move the mount has") << QStringList{"move"} << west << "plain";
    // "refused" and "failed" make the same call, move_failed(). A reason that isn't empty gives
    // REFUSED with that reason below it; an empty one gives FAILED with a fixed sentence.
    QTest::newRow("a move refused, in the driver's words")
        << QStringList{"move", "refused"}
        << "Direction: WEST / LEFT REFUSED\nparked: unpark it first"
        << "alarm";
    QTest::newRow("a move that never reached the mount")
        << QStringList{"failed"}
        << "Direction: WEST / LEFT FAILED\nThe mount did not get the command."
        << "alarm";
    QTest::newRow("a move not answered")
        << QStringList{"unanswered"}
        << "Direction: WEST / LEFT NOT CONFIRMED\nThe mount did not answer: it may be moving."
        << "alarm";
    QTest::newRow("a stop under way") << QStringList{"move", "stopping"} << "Direction: STOPPING..."
                                      << "plain";
    QTest::newRow("a stop not confirmed")
        << QStringList{"move", "stopping", "stop unconfirmed"} << unconfirmed << "alarm";
    QTest::newRow("a stop confirmed in control mode")
        << QStringList{"move", "stopping", "stop unconfirmed", "stop confirmed"} << stopped
        << "plain";
    // The flag is already false when the stop is confirmed, so the text lacks "(Stop)" from the
    // start.
    QTest::newRow("a stop confirmed after control mode")
        << QStringList{"move", "control mode ends", "stop confirmed"} << "Direction: STOPPED"
        << "plain";
    // The line changes with a report, not with the mode.
    QTest::newRow("control mode ends after the stop, nothing reported since")
        << QStringList{"stop confirmed", "control mode ends"} << stopped << "plain";
    // The mount was still before and is still now, yet its report renews the text: "STOPPED
    // (Stop)" becomes "STOPPED".
    QTest::newRow("control mode ends after the stop, then a report")
        << QStringList{"stop confirmed", "control mode ends", "mount: still"}
        << "Direction: STOPPED"
        << "plain";

    // After a confirmed stop the mount's own reports hold the line.
    QTest::newRow("the mount moves after the stop")
        << QStringList{"move", "stop confirmed", "mount: north"} << moving_north << "alarm";
    QTest::newRow("the mount moves after the stop and stops again")
        << QStringList{"stop confirmed", "mount: north", "mount: still"} << stopped << "plain";
    // The session may still hold the move at the confirmation: no motion of the mount's own.
    QTest::newRow("the motion the session held at the stop")
        << QStringList{"move", "mount: west", "stop confirmed", "mount: west"} << stopped
        << "plain";
    // No stop was confirmed, so the move keeps the line although the mount reports another
    // direction.
    QTest::newRow("the mount's reports before any stop")
        << QStringList{"move", "mount: north"} << west << "plain";
    QTest::newRow("a report of the link after the stop takes the line back")
        << QStringList{"stop confirmed", "move", "mount: north"} << west << "plain";

    // The lock covers all but an alarm, and what it covers goes on beneath it.
    QTest::newRow("locked during a move") << QStringList{"move", "lock"} << locked << "locked";
    // This shows just the cover. That the stop arrived beneath it is proved by the row that
    // unlocks after the same steps.
    QTest::newRow("locked, the stop beneath")
        << QStringList{"move", "lock", "stopping", "stop confirmed"} << locked << "locked";
    QTest::newRow("an alarm shows through the lock")
        << QStringList{"lock", "stop unconfirmed"} << unconfirmed << "alarm";
    QTest::newRow("a refusal shows through the lock")
        << QStringList{"lock", "refused"}
        << "Direction: WEST / LEFT REFUSED\nparked: unpark it first"
        << "alarm";
    QTest::newRow("the lock back once the alarm ends")
        << QStringList{"lock", "stop unconfirmed", "stop confirmed"} << locked << "locked";
    QTest::newRow("unlocked: the line as it would be now")
        << QStringList{"move", "lock", "stopping", "stop confirmed", "unlock"} << stopped
        << "plain";
    // Motion after a confirmed stop is itself an alarm, which is why it shows although the lock is
    // still on.
    QTest::newRow("under the lock the line still follows the mount after a stop")
        << QStringList{"stop confirmed", "lock", "mount: north"} << moving_north << "alarm";
    QTest::newRow("and still does once unlocked")
        << QStringList{"stop confirmed", "lock", "unlock", "mount: north"} << moving_north
        << "alarm";
    // Focusing shows over the direction, which goes on beneath it; the lock covers both.
    QTest::newRow("focusing during a move")
        << QStringList{"move", "focus"} << "FOCUS\nDirection: WEST / LEFT"
        << "locked";
    // "FOCUS" is put above the current line, here the confirmed stop, and the pair takes the style
    // of the lock.
    QTest::newRow("focusing, the stop beneath")
        << QStringList{"focus", "move", "stopping", "stop confirmed"}
        << "FOCUS\nDirection: STOPPED (Stop)"
        << "locked";
    QTest::newRow("an alarm shows through focusing")
        << QStringList{"focus", "stop unconfirmed"} << unconfirmed << "alarm";
    QTest::newRow("the lock over focusing") << QStringList{"focus", "lock"} << locked << "locked";
    QTest::newRow("focusing ended: the line as it would be now")
        << QStringList{"focus", "move", "focus ends"} << west << "plain";
}

void DirectionLinePresenterTest::line() {
    QFETCH(QStringList, steps);
    QFETCH(QString, text);
    QFETCH(QString, style);
    LineScript script;
    // The presenter keeps its state from step to step, and each row starts with a new script. Only
    // the line after the last step is compared.
    for (const QString& step : steps)
        script.run(step);
    const StatusLine line = script.presenter.line();
    QCOMPARE(line.text, text);
    QCOMPARE(style_name(line.style), style);
}

void DirectionLinePresenterTest::note_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("note");
    // The reversal for pier side East at the end.
    QTest::addColumn<bool>("reversed");

    QTest::newRow("one wrong move: said, no fix")
        << QStringList{"one wrong move"} << "said" << true;
    QTest::newRow("two that agree: the fix offered")
        << QStringList{"one wrong move", "second wrong move"} << "with its fix" << true;
    // The reversal is on and the move was made with it on, so the click gives options with it off:
    // true becomes false, and the note goes.
    QTest::newRow("the fix turns the setting round")
        << QStringList{"second wrong move", "click the fix"} << "none" << false;
    // Here the report itself offered no fix, so the note outlasts the click. It differs from a
    // note whose fix was made for another value: that one also reads "said", but goes with the
    // click.
    QTest::newRow("a click with no fix offered changes nothing")
        << QStringList{"one wrong move", "click the fix"} << "said" << true;
    QTest::newRow("a click with no note changes nothing")
        << QStringList{"click the fix"} << "none" << true;

    // The note speaks of the value the move went out with.
    QTest::newRow("turned round before the report came: nothing to undo")
        << QStringList{"turn the reversal round by hand",
                       "second wrong move, made with the other value"}
        << "said" << false;
    QTest::newRow("a click then takes the note away and leaves the setting")
        << QStringList{"turn the reversal round by hand",
                       "second wrong move, made with the other value", "click the fix"}
        << "none" << false;
    // By hand the reversal goes from true to false; the move is then made with false, matching the
    // setting, so its fix is offered and the click sets true again.
    QTest::newRow("a fix made with it off turns it on")
        << QStringList{"turn the reversal round by hand", "second wrong move", "click the fix"}
        << "none" << true;
    QTest::newRow("turned round by hand after the note: the note goes")
        << QStringList{"second wrong move", "turn the reversal round by hand"} << "none" << false;
    QTest::newRow("another option changed: the note stays")
        << QStringList{"second wrong move", "change the move limit"} << "with its fix" << true;
    QTest::newRow("a move as meant takes the note away")
        << QStringList{"second wrong move", "a move goes as meant"} << "none" << true;

    // A note belongs to its period of control mode, server and mount.
    QTest::newRow("control mode ends: the note goes")
        << QStringList{"second wrong move", "control mode ends", "click the fix"} << "none" << true;
    // The step reports a fix on offer, but with the mode flag false no note may appear.
    QTest::newRow("a report after control mode")
        << QStringList{"control mode ends", "second wrong move"} << "none" << true;
    QTest::newRow("a report of another server")
        << QStringList{"second wrong move, of another server"} << "none" << true;
    QTest::newRow("a report of another mount")
        << QStringList{"second wrong move, of another mount"} << "none" << true;
}

void DirectionLinePresenterTest::note() {
    QFETCH(QStringList, steps);
    QFETCH(QString, note);
    QFETCH(bool, reversed);
    NoteScript script;
    for (const QString& step : steps)
        script.run(step);
    // Note and setting are checked together, since a click could remove the note without turning
    // the reversal, or the other way round.
    QCOMPARE(script.note(), note);
    QCOMPARE(script.options.reverse_north_south_pier_east, reversed);
}

QTEST_GUILESS_MAIN(DirectionLinePresenterTest)
#include "test_direction_line_presenter.moc"
