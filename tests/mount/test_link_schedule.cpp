// The mount link's rules on made-up outcomes and a made-up clock: in which order requests
// reach the mount, how a stop is sent again until the server has it and read back until
// the mount confirms it, and what breaks off what; how a held move ends at its limit, and
// how a move sent as timed guide pulses is renewed while it is the latest wish; how a held
// move steps the rate up and the next wish takes it back.

#include "mount/link_schedule.h"

#include <QtTest>

using Kind = LinkSchedule::Step::Kind;
using Reading = MountAnswer::Kind;
using Report = LinkSchedule::StopReport;

namespace {

using namespace std::chrono_literals;

// Requests are words: "stop", "move west", "tracking", "rate +1", "check", "cancel", "park",
// "unpark", "abort park".
// Outcomes are taken in order from the lists of a row; a missing one means success.
struct Script {
    // These requests are made in one go, before the first call of next(). The "asked to stop"
    // lines they cause therefore open the log, ahead of every step.
    QStringList before;            // requests made before the link runs
    // The key counts steps that do something: run() gives a wait no number. For a lost stop that
    // goes again, step 0 is the first stop and step 1 the second, though a wait lies between them
    // in the log. These requests come before should_interrupt() is asked, so they can break step i
    // off.
    QMap<int, QStringList> during; // requests made while step i runs (from 0)
    // The step has been settled or broken off by then, so these requests can only change what
    // next() hands out afterwards.
    QMap<int, QStringList> after;  // requests made once step i has ended
    QStringList stop_acks;         // "ok" / "lost" / "mount" (confirmed on the session)
    // A word that is none of the first four reads as no answer, as "none" does.
    QStringList readings;          // "stopped" / "moving" / "pulse" / "refused" / "none"
    QStringList move_acks;         // "ok" / "lost" / "unanswered" (went out, no answer)
    QStringList abort_acks;        // "ok" / "lost"
    QStringList renew_acks;        // "ok" / "lost" / "unanswered"
    // Zero means no limit. Otherwise the limit counts from the start of the hold's first try: with
    // 1500 ms, a first try lost at 0 and a second one taken at 1000 ms, the limit still falls at
    // 1500 ms.
    std::chrono::milliseconds move_limit{0};
    // Non-zero: every move the mount takes went out as a guide pulse, renewed this often.
    std::chrono::milliseconds renew_every{0};
    // Non-zero: a held move steps the rate up this often.
    std::chrono::milliseconds accelerate_every{0};
    QStringList rate_ups; // "ok" / "top" (nothing to step up to)
};

QString report_word(Report report) {
    switch (report) {
    case Report::Stopping:
        return QStringLiteral("stopping");
    case Report::Unconfirmed:
        return QStringLiteral("unconfirmed");
    case Report::Confirmed:
        return QStringLiteral("confirmed");
    // Nothing has no word of its own. Callers test for it first: request_all() writes "already
    // under way" instead, and settle() leaves out the report line. The switch has no default, so a
    // compiler can warn when a new report is not handled here.
    case Report::Nothing:
        break;
    }
    return {};
}

// Gives the second half of a rate step's log line, for a step that changes the rate under a held
// move and has to send the move again. Such a step reads "rate up then west again"; without
// move_again the text is empty and the line ends after the rate.
QString again_word(const LinkSchedule::Step& step) {
    if (!step.move_again)
        return {};
    return QStringLiteral(" then ") + motion_text(step.motion).section(' ', 0, 0).toLower() +
           QStringLiteral(" again");
}

// The words are compared literally with the expected logs, so a change of wording here has to be
// made in the data rows too. The outcome is not part of them: run() or settle() adds it after a
// colon.
QString step_word(const LinkSchedule::Step& step) {
    switch (step.kind) {
    case Kind::SendStop:
        return QStringLiteral("send stop");
    case Kind::ReadMotion:
        return QStringLiteral("read motion");
    case Kind::AbortMotion:
        return QStringLiteral("abort");
    case Kind::Move:
        return QStringLiteral("move ") + motion_text(step.motion).section(' ', 0, 0).toLower();
    case Kind::ToggleTracking:
        return QStringLiteral("tracking");
    // A rate step comes in two forms. With rate_steps it is relative and lists each wheel step, as
    // in "rate +1 +1 -1", so the log shows which ones were put together. With no steps it names
    // the absolute rate_index to go back to, as in "rate back to 1".
    case Kind::SelectRate: {
        QStringList steps;
        for (const int rate_step : step.rate_steps)
            steps << (rate_step > 0 ? QStringLiteral("+1") : QStringLiteral("-1"));
        const QString rate = steps.isEmpty()
                                 ? QStringLiteral("rate back to %1").arg(step.rate_index)
                                 : QStringLiteral("rate ") + steps.join(' ');
        return rate + again_word(step);
    }
    case Kind::StepRateUp:
        return QStringLiteral("rate up") + again_word(step);
    case Kind::CheckMount:
        return QStringLiteral("check ") + step.mount_check.host;
    case Kind::LimitReached:
        return QStringLiteral("limit reached");
    case Kind::RenewPulse:
        return QStringLiteral("renew ") + motion_text(step.motion).section(' ', 0, 0).toLower();
    case Kind::Park:
        return step.parking ? QStringLiteral("park") : QStringLiteral("unpark");
    case Kind::AbortPark:
        return QStringLiteral("abort park");
    // run() deals with both kinds itself, Idle by ending and Wait by its own log line, so neither
    // gets here.
    case Kind::Idle:
    case Kind::Wait:
        break;
    }
    return {};
}

// Stands in for the link's worker: it asks the schedule for the next step, pretends to carry it
// out, tells the schedule the scripted outcome and writes down what happened. There is no thread,
// socket or real clock, so a row gives the same log on each run. The script is the runner's own
// copy, because the outcome lists are used up as steps are settled.
class Runner {
public:
    explicit Runner(Script script)
        : script_(std::move(script)) {}

    QStringList run() {
        // Both settings go in before the first request, so that they hold for a move asked in
        // "before".
        schedule_.set_move_limit(script_.move_limit);
        schedule_.set_accelerate_after(script_.accelerate_every);
        request_all(script_.before);
        // The bound ends a row whose schedule keeps handing out steps, such as a pulse renewed
        // with no release and no limit. The log then differs from the expected one and the test
        // fails. The longest row here, with its 261 pulse readings, stays well below 1000 steps.
        for (int index = 0; index < 1000; ++index) {
            const LinkSchedule::Step step = schedule_.next(now_);
            if (step.kind == Kind::Idle)
                break;
            if (step.kind == Kind::Wait) {
                // The wait is measured from the end of the last step, which explains the odd
                // figures in the logs. A stop sent at 0 ends at 10 ms; its next try is due at 1000
                // ms, so the log says 990 ms. With another step in between it says 980 ms.
                const auto wait =
                    std::chrono::duration_cast<std::chrono::milliseconds>(step.not_before - now_);
                log_ << QStringLiteral("wait %1 ms").arg(wait.count());
                // The clock jumps straight to the due time instead of sleeping, so a limit of two
                // minutes costs no real time.
                now_ = step.not_before;
                // Takes back the loop's increment, so that the keys of "during" and "after" keep
                // counting real steps however many waits the schedule puts between them.
                --index;
                continue;
            }
            // The schedule is told when a step began, not when it ended. Its intervals count from
            // there: a pulse sent at 0 and renewed every 500 ms is due at 500 ms, although the
            // step took until 10 ms.
            const auto started = now_;
            now_ += 10ms; // each step takes a little while
            request_all(script_.during.value(index));
            // Asked after the requests of "during", since they are what can make the running step
            // unwanted. A step broken off is reported with interrupted() alone and never settled,
            // so it uses up no scripted outcome. Whether it comes back later is up to the
            // schedule: a toggle of the tracking does, a move does not.
            if (schedule_.should_interrupt(step)) {
                log_ << step_word(step) + QStringLiteral(": broken off");
                schedule_.interrupted(step);
            } else {
                settle(step, started);
            }
            request_all(script_.after.value(index));
        }
        return log_;
    }

private:
    // Turns the words of a script into calls on the schedule. Only a stop writes to the log here,
    // because it is the one request whose returned report is shown; the others show up through the
    // steps they lead to. The text after the first word is cut off by position, so one space must
    // separate the two.
    void request_all(const QStringList& requests) {
        for (const QString& request : requests) {
            if (request == QLatin1String("stop")) {
                const Report report = schedule_.request_stop();
                log_ << QStringLiteral("asked to stop: ") +
                            (report == Report::Nothing ? QStringLiteral("already under way")
                                                       : report_word(report));
            } else if (request.startsWith(QLatin1String("move "))) {
                // The direction has to be one of these four words. value() answers any other with
                // a default Motion, and the QFAIL below is not reached for it.
                static const QMap<QString, Motion> motions = {{"north", Motion::North},
                                                              {"south", Motion::South},
                                                              {"east", Motion::East},
                                                              {"west", Motion::West}};
                schedule_.request_move(motions.value(request.mid(5)));
            } else if (request == QLatin1String("tracking")) {
                schedule_.request_toggle_tracking();
            } else if (request.startsWith(QLatin1String("rate "))) {
                // toInt() reads the sign as well, so "+1" gives 1 and "-1" gives -1.
                schedule_.request_rate_step(request.mid(5).toInt());
            } else if (request.startsWith(QLatin1String("check "))) {
                schedule_.request_mount_check({request.mid(6), 7624, QStringLiteral("Mount")});
            } else if (request == QLatin1String("cancel")) {
                schedule_.cancel_mount_check();
            } else if (request == QLatin1String("park") || request == QLatin1String("unpark")) {
                schedule_.request_park(request == QLatin1String("park"));
            } else if (request == QLatin1String("abort park")) {
                schedule_.request_abort_park();
            } else {
                // QFAIL records the failure and returns from this function only, which is why the
                // function has to return void. run() then goes on with the next step.
                QFAIL(qPrintable("unknown request: " + request));
            }
        }
    }

    // Removes the outcome it hands out, so a list is read once from front to back. With stop_acks
    // {"lost", "mount"} the first stop is lost, the second is confirmed on the session, and a
    // third would get the default.
    static QString take(QStringList* outcomes, const QString& otherwise) {
        return outcomes->isEmpty() ? otherwise : outcomes->takeFirst();
    }

    // Reports one finished step to the schedule in the way its kind calls for, then logs the
    // outcome and, after it, any report the schedule returned. The order matters to the rows:
    // "read motion: stopped" comes before "report confirmed".
    void settle(const LinkSchedule::Step& step, LinkSchedule::TimePoint started) {
        QString outcome;
        Report report = Report::Nothing;
        switch (step.kind) {
        case Kind::SendStop:
            // "mount": the mount itself answered it on the session, both axes off.
            outcome = take(&script_.stop_acks, "ok");
            // A confirmation on the session ends the stop at once. Otherwise stop_sent() only says
            // whether the server has it: if it does, the report waits for the read-back, and if
            // not, it is "unconfirmed".
            report = outcome == QLatin1String("mount")
                         ? schedule_.stop_confirmed_by_mount(started)
                         : schedule_.stop_sent(outcome == QLatin1String("ok"), started);
            break;
        case Kind::AbortMotion:
            outcome = take(&script_.abort_acks, "ok");
            report = schedule_.abort_sent(outcome == QLatin1String("ok"), started);
            break;
        case Kind::ReadMotion: {
            outcome = take(&script_.readings, "stopped");
            const Reading reading = outcome == QLatin1String("stopped")   ? Reading::Confirmed
                                    : outcome == QLatin1String("moving")  ? Reading::Moving
                                    : outcome == QLatin1String("pulse")   ? Reading::GuidePulse
                                    : outcome == QLatin1String("refused") ? Reading::Refused
                                                                          : Reading::NoAnswer;
            report = schedule_.motion_read(reading, started);
            break;
        }
        case Kind::Move: {
            outcome = take(&script_.move_acks, "ok");
            // The direction is reported before the result of the move, and for a lost move too.
            schedule_.move_sent_towards(step, step.motion);
            LinkSchedule::Step tried = step;
            // went_out stays true once any try may have reached the mount. Take the outcomes
            // "unanswered", "lost", "lost": the first try sets it here, and the schedule hands it
            // back in the steps of the later tries. The third try is plainly lost, yet the move
            // ends as "not confirmed" and keeps its limit, because the mount may be moving since
            // the first.
            tried.went_out = tried.went_out || outcome == QLatin1String("unanswered");
            const bool going_on =
                schedule_.move_done(tried, outcome == QLatin1String("ok"), started);
            // move_done() returns false when the move is over without success. If it returns true
            // after a loss, another try is due and the log keeps the plain word: three losses read
            // "lost", "lost", "failed".
            if (!going_on)
                outcome =
                    tried.went_out ? QStringLiteral("not confirmed") : QStringLiteral("failed");
            else if (outcome == QLatin1String("ok") && script_.renew_every.count() > 0)
                schedule_.pulse_sent(step, step.motion, script_.renew_every, started);
            break;
        }
        case Kind::RenewPulse:
            outcome = take(&script_.renew_acks, "ok");
            // The three outcomes lead to different states. An unanswered renewal ends the renewing
            // but keeps the hold, so the limit still ends in a stop. A taken one sets the next
            // renewal. A lost one ends both, and nothing is left to do.
            if (outcome == QLatin1String("unanswered")) {
                schedule_.move_unanswered(step);
            } else if (outcome == QLatin1String("ok")) {
                schedule_.pulse_sent(step, step.motion, script_.renew_every, started);
            } else {
                schedule_.move_failed(step);
                outcome = QStringLiteral("failed");
            }
            break;
        case Kind::StepRateUp:
            outcome = take(&script_.rate_ups, "ok");
            // At the top there is nothing to send, so the schedule is told to stop stepping for
            // this hold. Without that it would go on handing out the step at every interval.
            if (outcome == QLatin1String("top")) {
                schedule_.acceleration_over(step);
                outcome = QStringLiteral("at the top");
            } else {
                // rate_ is passed as it is before the step, so that the schedule can learn the
                // rate of the press. It is raised only if the schedule agrees: from 1 the calls
                // pass 1 and then 2, the log says "to 2" and "to 3", and the release still leads
                // "back to 1".
                outcome = schedule_.rate_stepping_up(step, rate_)
                              ? QStringLiteral("to %1").arg(++rate_)
                              : QStringLiteral("nothing sent");
            }
            break;
        case Kind::SelectRate:
            // The mount's rate as the link would work it out: from the one it has.
            if (step.rate_steps.empty())
                rate_ = step.rate_index;
            // Adds relative steps one by one; for a return to an absolute rate the list is empty
            // and the loop does nothing.
            for (const int rate_step : step.rate_steps)
                rate_ += rate_step;
            outcome = QStringLiteral("ok");
            break;
        case Kind::LimitReached:
            // What the link reports for it: the stop under way.
            outcome = QStringLiteral("ok");
            // This report is set here rather than returned by the schedule. No request_stop() is
            // made either: the schedule turns the limit into a stop of its own accord, and the
            // rows check that by expecting a send and a read-back next.
            report = Report::Stopping;
            break;
        // Tracking, mount checks, parking, unparking and the abort of a park always succeed here,
        // and the schedule is told nothing about their end.
        default:
            outcome = QStringLiteral("ok");
            break;
        }
        log_ << step_word(step) + QStringLiteral(": ") + outcome;
        if (report != Report::Nothing)
            log_ << QStringLiteral("report ") + report_word(report);
    }

    Script script_;
    LinkSchedule schedule_;
    int rate_ = 1; // the mount's rate as far as the steps tell
    // Where the clock starts does not show in the log, which holds only differences. A default
    // TimePoint lies 1000 hours before it, so a time left unset counts as long past.
    LinkSchedule::TimePoint now_ = LinkSchedule::TimePoint(std::chrono::hours(1000));
    QStringList log_;
};

// The usual end of a stop when the script has no outcomes left: both steps fall back to their
// defaults. Rows append it to what comes before, so it also proves that no wait and no other step
// comes between sending and reading back.
const QStringList CONFIRMED_STOP = {"send stop: ok", "read motion: stopped", "report confirmed"};

} // namespace

// QTest keeps the columns as QVariant, which needs Script to be a known metatype. The macro has to
// stand outside any namespace and before the first addColumn<Script>() or QFETCH of one.
Q_DECLARE_METATYPE(Script)

class LinkScheduleTest : public QObject {
    Q_OBJECT

private slots:
    // QTest finds the tests by their slots and pairs each with the slot of the same name plus
    // "_data". Renaming one of a pair means renaming the other, or the test runs without its rows.
    void order_data();
    void order();
    void confirmed_stop_makes_the_next_one_free();
    void axes_a_stop_must_see_confirmed_data();
    void axes_a_stop_must_see_confirmed();
    void held_moves_data();
    void held_moves();
    void pulse_taken_after_a_newer_wish_is_not_renewed();
    void acceleration_data();
    void acceleration();
};

void LinkScheduleTest::order_data() {
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("log");

    // One variable serves all rows. Each row takes a copy when it is streamed in, so later changes
    // do not reach it; the reset to {} before a row keeps outcomes of the row above from leaking
    // into it.
    Script script;
    script.before = QStringList{"stop"};
    QTest::newRow("at start the mount's state is unknown: a stop is sent and read back")
        << script << QStringList{"asked to stop: stopping"} + CONFIRMED_STOP;

    script = {};
    script.before = QStringList{"move west"};
    script.after[0] = QStringList{"stop"};
    QTest::newRow("a release after a move: the stop, then the read-back")
        << script << QStringList{"move west: ok", "asked to stop: stopping"} + CONFIRMED_STOP;

    script = {};
    script.before = QStringList{"move west"};
    script.after[0] = QStringList{"stop"};
    script.stop_acks = QStringList{"mount"};
    QTest::newRow("the mount confirms the stop on the session: nothing to read back")
        << script
        << QStringList{"move west: ok", "asked to stop: stopping", "send stop: mount",
                       "report confirmed"};

    script = {};
    script.before = QStringList{"stop"};
    script.stop_acks = QStringList{"lost", "mount"};
    QTest::newRow("the session confirms a stop sent again")
        << script << QStringList{"asked to stop: stopping", "send stop: lost",
                                 "report unconfirmed",      "wait 990 ms",
                                 "send stop: mount",        "report confirmed"};

    script = {};
    script.before = QStringList{"stop"};
    script.stop_acks = QStringList{"lost", "lost"};
    QTest::newRow("a stop the server did not get goes again, a second after the last try")
        << script
        << QStringList{"asked to stop: stopping",
                       "send stop: lost",
                       "report unconfirmed",
                       "wait 990 ms",
                       "send stop: lost",
                       "report unconfirmed",
                       "wait 990 ms"} +
               CONFIRMED_STOP;

    // No second passes between these steps, unlike after a lost stop: an answer came, so there is
    // nothing to wait for. The four readings are three times "moving" and then the default
    // "stopped", which gives two stops and two aborts.
    script = {};
    script.before = QStringList{"stop"};
    script.readings = QStringList{"moving", "moving", "moving"};
    QTest::newRow("still moving: the stop once more, then the abort until the mount holds")
        << script << QStringList{"asked to stop: stopping", "send stop: ok", "read motion: moving",
                                 "report unconfirmed",      "send stop: ok", "read motion: moving",
                                 "report unconfirmed",      "abort: ok",     "read motion: moving",
                                 "report unconfirmed",      "abort: ok",     "read motion: stopped",
                                 "report confirmed"};

    // The second stop starts at 20 ms, after the first stop and its reading, and is due again at
    // 1020 ms. The clock stands at 30 ms when it is lost, hence 990 ms.
    script = {};
    script.before = QStringList{"stop"};
    script.readings = QStringList{"moving"};
    script.abort_acks = QStringList{};
    script.stop_acks = QStringList{"ok", "lost"};
    QTest::newRow("the second stop lost: sent again, the read-back after it")
        << script
        << QStringList{"asked to stop: stopping",
                       "send stop: ok",
                       "read motion: moving",
                       "report unconfirmed",
                       "send stop: lost",
                       "report unconfirmed",
                       "wait 990 ms"} +
               CONFIRMED_STOP;

    script = {};
    script.before = QStringList{"stop"};
    script.readings = QStringList{"none"};
    QTest::newRow("no answer to the read-back: asked again a second later")
        << script << QStringList{"asked to stop: stopping", "send stop: ok", "read motion: none",
                                 "report unconfirmed",      "wait 990 ms",   "read motion: stopped",
                                 "report confirmed"};

    // Step 2 is the second stop, so the move is asked while the refusal stands. Although the
    // server has had the stop, the move has to wait for the confirmation and goes out last. A
    // reading without any answer holds a move back less, as a later row shows.
    script = {};
    script.before = QStringList{"stop"};
    script.readings = QStringList{"refused", "refused", "refused"};
    script.during[2] = QStringList{"move west"};
    QTest::newRow("a refused stop: not confirmed, the stop again and then the abort, a second "
                  "apart, with no move between")
        << script
        << QStringList{"asked to stop: stopping",
                       "send stop: ok",
                       "read motion: refused",
                       "report unconfirmed",
                       "wait 990 ms",
                       "send stop: ok",
                       "read motion: refused",
                       "report unconfirmed",
                       "wait 990 ms",
                       "abort: ok",
                       "read motion: refused",
                       "report unconfirmed",
                       "wait 990 ms",
                       "abort: ok",
                       "read motion: stopped",
                       "report confirmed",
                       "move west: ok"};

    // A reading that starts at 10 ms is repeated at 260 ms, 250 ms after its start, so 240 ms are
    // left to wait. There is no report in between: a running pulse counts neither as confirmed nor
    // as unconfirmed.
    script = {};
    script.before = QStringList{"stop"};
    script.readings = QStringList{"pulse", "pulse"};
    QTest::newRow("a guide pulse still running: read again soon, the stop not sent again")
        << script << QStringList{"asked to stop: stopping", "send stop: ok",
                                 "read motion: pulse",      "wait 240 ms",
                                 "read motion: pulse",      "wait 240 ms",
                                 "read motion: stopped",    "report confirmed"};

    script = {};
    script.before = QStringList{"stop"};
    QStringList pulse_log{"asked to stop: stopping", "send stop: ok"};
    // Each round takes 250 ms, so these 260 readings cover 65 s. The last of them, 64.75 s after
    // the first, is still put down to a pulse. The one added below the loop comes at 65 s and is
    // taken as motion: it brings the report "unconfirmed" and a new stop without a wait.
    for (int reading = 0; reading < 260; ++reading) {
        script.readings << "pulse";
        pulse_log << "read motion: pulse"
                  << "wait 240 ms";
    }
    script.readings << "pulse";
    QTest::newRow("a pulse that outlasts the longest one is motion: the stop again")
        << script
        << pulse_log + QStringList{"read motion: pulse", "report unconfirmed"} + CONFIRMED_STOP;

    script = {};
    script.before = QStringList{"move west", "move north", "tracking", "stop"};
    QTest::newRow("a stop drops the moves still queued, not the rest")
        << script
        << QStringList{"asked to stop: stopping"} + CONFIRMED_STOP + QStringList{"tracking: ok"};

    // Both requests come while the lost stop waits for its next try. They keep their order and go
    // out only after the read-back.
    script = {};
    script.before = QStringList{"stop"};
    script.stop_acks = QStringList{"lost"};
    script.after[0] = QStringList{"move east", "tracking"};
    QTest::newRow("nothing overtakes a stop the server does not have yet")
        << script
        << QStringList{"asked to stop: stopping", "send stop: lost", "report unconfirmed",
                       "wait 990 ms"} +
               CONFIRMED_STOP + QStringList{"move east: ok", "tracking: ok"};

    // The check passes the tracking toggle, which was asked earlier but must not go ahead of the
    // stop. It runs from 10 to 20 ms, so 980 ms remain until the stop's next try at 1000 ms.
    script = {};
    script.before = QStringList{"stop", "tracking", "check other-host"};
    script.stop_acks = QStringList{"lost"};
    QTest::newRow("a new start's mount check may use the stop's wait")
        << script
        << QStringList{"asked to stop: stopping", "send stop: lost", "report unconfirmed",
                       "check other-host: ok", "wait 980 ms"} +
               CONFIRMED_STOP + QStringList{"tracking: ok"};

    // Step 1 is the stop. The move is asked once the server has it, so the schedule goes straight
    // to the move and the log holds neither a reading nor a report.
    script = {};
    script.before = QStringList{"move west"};
    script.after[0] = QStringList{"stop"};
    script.after[1] = QStringList{"move east"};
    QTest::newRow("a move after the server has the stop: the read-back no longer matters")
        << script
        << QStringList{"move west: ok", "asked to stop: stopping", "send stop: ok",
                       "move east: ok"};

    // Here the move is asked while the stop is still being sent, so one reading goes out before
    // it. That reading gets no answer, and the move goes in the second before the next. The
    // scripted "moving" is never used; if it showed up in the log, the schedule would have read
    // back after the move.
    script = {};
    script.before = QStringList{"stop"};
    script.during[0] = QStringList{"move east"};
    script.readings = QStringList{"none", "moving"};
    QTest::newRow("a move queued behind the stop goes out while the read-back waits: the "
                  "read-back no longer matters")
        << script
        << QStringList{"asked to stop: stopping", "send stop: ok", "read motion: none",
                       "report unconfirmed", "move east: ok"};

    script = {};
    script.before = QStringList{"move west"};
    script.during[0] = QStringList{"stop"};
    QTest::newRow("a stop breaks off a move under way, which is not tried again")
        << script
        << QStringList{"asked to stop: stopping", "move west: broken off"} + CONFIRMED_STOP;

    // The toggle returns to the front of the queue, ahead of the rate step asked after it.
    script = {};
    script.before = QStringList{"tracking", "rate +1"};
    script.during[0] = QStringList{"stop"};
    QTest::newRow("what a stop breaks off that is no move goes again after it")
        << script
        << QStringList{"asked to stop: stopping", "tracking: broken off"} + CONFIRMED_STOP +
               QStringList{"tracking: ok", "rate +1: ok"};

    // Only neighbours are put together: the toggle separates the last step from the first three.
    // The steps are kept one by one rather than summed to +1.
    script = {};
    script.before = QStringList{"rate +1", "rate +1", "rate -1", "tracking", "rate +1"};
    QTest::newRow("wheel steps in a row become one message")
        << script << QStringList{"rate +1 +1 -1: ok", "tracking: ok", "rate +1: ok"};

    script = {};
    script.before = QStringList{"move west"};
    script.move_acks = QStringList{"lost", "lost", "lost"};
    QTest::newRow("a lost move is tried three times while it is the latest wish")
        << script
        << QStringList{"move west: lost", "wait 990 ms", "move west: lost", "wait 990 ms",
                       "move west: failed"};

    // The toggle arrives during the first try, so move_done() already returns false for it and the
    // log says "failed" at once, with no wait for a retry.
    script = {};
    script.before = QStringList{"move west"};
    script.move_acks = QStringList{"lost"};
    script.during[0] = QStringList{"tracking"};
    QTest::newRow("a lost move is not tried again once something newer is asked")
        << script << QStringList{"move west: failed", "tracking: ok"};

    script = {};
    script.before = QStringList{"move west"};
    script.move_acks = QStringList{"lost"};
    script.after[0] = QStringList{"stop"};
    QTest::newRow("a stop drops the retry of a lost move")
        << script << QStringList{"move west: lost", "asked to stop: stopping"} + CONFIRMED_STOP;

    script = {};
    script.before = QStringList{"check host-a"};
    script.during[0] = QStringList{"cancel"};
    QTest::newRow("a cancelled mount check is broken off and dropped")
        << script << QStringList{"check host-a: broken off"};

    script = {};
    script.before = QStringList{"check host-a", "check host-b"};
    QTest::newRow("a new mount check replaces one still queued")
        << script << QStringList{"check host-b: ok"};

    script = {};
    script.before = QStringList{"check host-a"};
    script.during[0] = QStringList{"stop"};
    QTest::newRow("a stop breaks off a mount check, which runs again after it")
        << script
        << QStringList{"asked to stop: stopping", "check host-a: broken off"} + CONFIRMED_STOP +
               QStringList{"check host-a: ok"};

    // request_stop() returns Nothing for the second and third stop, as the first is still being
    // sent. All three lead to a single send and a single read-back.
    script = {};
    script.before = QStringList{"stop"};
    script.during[0] = QStringList{"stop", "move west", "stop"};
    QTest::newRow("stops while one is under way join it; a move between them is dropped")
        << script
        << QStringList{"asked to stop: stopping", "asked to stop: already under way",
                       "asked to stop: already under way"} +
               CONFIRMED_STOP;

    // Parking from the window.
    script = {};
    script.before = QStringList{"stop", "park"};
    script.stop_acks = QStringList{"lost"};
    QTest::newRow("a park waits for a stop the server does not have yet")
        << script
        << QStringList{"asked to stop: stopping", "send stop: lost", "report unconfirmed",
                       "wait 990 ms"} +
               CONFIRMED_STOP + QStringList{"park: ok"};

    // The park is dropped while it is queued behind the move. The move is broken off by the same
    // stop, so nothing is left to go after the confirmation.
    script = {};
    script.before = QStringList{"move west", "park"};
    script.during[0] = QStringList{"stop"};
    QTest::newRow("a stop drops a park still queued")
        << script
        << QStringList{"asked to stop: stopping", "move west: broken off"} + CONFIRMED_STOP;

    script = {};
    script.before = QStringList{"move west", "unpark"};
    script.during[0] = QStringList{"stop"};
    QTest::newRow("a stop keeps an unpark still queued: it moves nothing")
        << script
        << QStringList{"asked to stop: stopping", "move west: broken off"} + CONFIRMED_STOP +
               QStringList{"unpark: ok"};

    script = {};
    script.before = QStringList{"park"};
    script.during[0] = QStringList{"stop"};
    QTest::newRow("a stop breaks off a park under way")
        << script << QStringList{"asked to stop: stopping", "park: broken off"} + CONFIRMED_STOP;

    script = {};
    script.before = QStringList{"unpark"};
    script.during[0] = QStringList{"stop"};
    QTest::newRow("a stop leaves an unpark under way its answer")
        << script << QStringList{"asked to stop: stopping", "unpark: ok"} + CONFIRMED_STOP;

    script = {};
    script.before = QStringList{"move west", "park", "unpark"};
    QTest::newRow("the newest of a park and an unpark still queued goes")
        << script << QStringList{"move west: ok", "unpark: ok"};

    // The abort is asked while the move is being sent. It removes the queued park but still goes
    // out itself, after the move has had its normal answer.
    script = {};
    script.before = QStringList{"move west", "park"};
    script.during[0] = QStringList{"abort park"};
    QTest::newRow("an abort drops a park still queued and leaves a move")
        << script << QStringList{"move west: ok", "abort park: ok"};

    // The stop goes first although the abort was asked before it. Once the stop is lost, the abort
    // uses the wait for its next try, as a mount check may; the 10 ms it takes leave 980 ms.
    script = {};
    script.before = QStringList{"park"};
    script.during[0] = QStringList{"abort park", "stop"};
    script.stop_acks = QStringList{"lost"};
    QTest::newRow("an abort breaks off the park and goes while a stop is owed")
        << script
        << QStringList{"asked to stop: stopping", "park: broken off", "send stop: lost",
                       "report unconfirmed",      "abort park: ok",   "wait 980 ms"} +
               CONFIRMED_STOP;

    script = {};
    script.before = QStringList{"abort park"};
    script.during[0] = QStringList{"stop"};
    QTest::newRow("no stop breaks off an abort of the park")
        << script << QStringList{"asked to stop: stopping", "abort park: ok"} + CONFIRMED_STOP;
}

void LinkScheduleTest::order() {
    QFETCH(Script, script);
    QFETCH(QStringList, log);
    QCOMPARE(Runner(script).run(), log);
}

// Calls the schedule directly, because the value returned by each call and the state between the
// calls matter here and the runner's log does not show them.
void LinkScheduleTest::confirmed_stop_makes_the_next_one_free() {
    LinkSchedule schedule;
    const auto now = LinkSchedule::TimePoint(std::chrono::hours(1));
    // A new schedule cannot know whether the mount is moving, so motion is possible although no
    // move of its own is open.
    QVERIFY(schedule.motion_possible());
    QVERIFY(!schedule.moved_unconfirmed());

    QCOMPARE(schedule.request_stop(), Report::Stopping);
    QCOMPARE(schedule.next(now).kind, Kind::SendStop);
    // The server having the stop is no news to report yet; the read-back decides.
    QCOMPARE(schedule.stop_sent(true, now), Report::Nothing);
    QCOMPARE(schedule.next(now).kind, Kind::ReadMotion);
    QCOMPARE(schedule.motion_read(Reading::Confirmed, now), Report::Confirmed);

    // Nothing has moved since the mount confirmed it: a second stop (Escape after a
    // release, the window's stop after the worker's) sends nothing.
    QCOMPARE(schedule.request_stop(), Report::Confirmed);
    QCOMPARE(schedule.next(now).kind, Kind::Idle);
    // Unless the session reports the mount moving (another client's move): then it goes out.
    schedule.set_motion_reported(MotionAxis::NorthSouth, AxisReport::Moving);
    QCOMPARE(schedule.request_stop(), Report::Stopping);
    QCOMPARE(schedule.next(now).kind, Kind::SendStop);
    QCOMPARE(schedule.stop_confirmed_by_mount(now), Report::Confirmed);
    // The confirmation does not clear what the session last reported. The axis has to be reported
    // stopped as well before the next stop costs nothing again.
    schedule.set_motion_reported(MotionAxis::NorthSouth, AxisReport::Stopped);
    QCOMPARE(schedule.request_stop(), Report::Confirmed);
    QCOMPARE(schedule.next(now).kind, Kind::Idle);

    schedule.request_move(Motion::South);
    QCOMPARE(schedule.next(now).kind, Kind::Move);
    // Holds as soon as the move has been handed out, before any outcome is known, since from then
    // on the mount may be moving.
    QVERIFY(schedule.moved_unconfirmed());
    QVERIFY(schedule.move_done(LinkSchedule::Step{}, true, now));
    QCOMPARE(schedule.request_stop(), Report::Stopping);
    QCOMPARE(schedule.next(now).kind, Kind::SendStop);
}

void LinkScheduleTest::axes_a_stop_must_see_confirmed_data() {
    // Events: "NS moving" / "NS stopped" / "NS alert" / "NS none" (the session's report of
    // the axis), "sent WE" (our move on it went out), "refused WE" (the driver's Alert to that
    // move), "confirmed" (a stop, confirmed).
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("axes");

    // Both axes reported at rest, the state most rows start from. Without it an axis counts from
    // the start and a row could not tell whether its own events made it count.
    const QStringList heard = {"NS stopped", "WE stopped"};
    QTest::newRow("at start both: a run before may have left them moving")
        << QStringList{} << "NS WE";
    QTest::newRow("the first report, Alert or not, tells at rest")
        << QStringList{"NS alert", "WE stopped"} << "";
    QTest::newRow("an axis not reported yet still counts") << QStringList{"NS stopped"} << "WE";
    // An Alert alone does not say whether the axis stands. After a move of ours it may belong to a
    // refused stop, so the axis still counts; as the first report of all it is taken as at rest.
    QTest::newRow("our move counts while an Alert follows it: a stop refused")
        << heard + QStringList{"sent WE", "WE moving", "WE alert"} << "WE";
    QTest::newRow("our move counts though the session never reported it")
        << heard + QStringList{"sent WE", "WE alert"} << "WE";
    // Republished with another property's change before the driver answered the move.
    QTest::newRow("the stopped axis reported again is no news of our move")
        << heard + QStringList{"sent WE", "WE stopped"} << "WE";
    QTest::newRow("the driver's Idle or Ok ends it, whoever stopped the axis")
        << heard + QStringList{"sent WE", "WE moving", "WE alert", "WE stopped"} << "";
    QTest::newRow("a confirmed stop ends it") << heard + QStringList{"sent WE", "confirmed"} << "";
    QTest::newRow("a move the driver refused leaves an axis at rest at rest")
        << heard + QStringList{"sent WE", "WE alert", "refused WE"} << "";
    // The refusal takes back only the second move. The first one was seen moving and nothing has
    // ended it, so the axis still counts.
    QTest::newRow("a move the driver refused leaves a moving axis counted")
        << heard + QStringList{"sent WE", "WE moving", "sent WE", "WE alert", "refused WE"} << "WE";
    QTest::newRow("a move refused while the session shows the axis moving still counts")
        << heard + QStringList{"WE moving", "sent WE", "refused WE"} << "WE";
    QTest::newRow("reported motion counts as our own does")
        << heard + QStringList{"NS moving", "NS alert"} << "NS";
    QTest::newRow("a session gone says nothing of it")
        << heard + QStringList{"NS moving", "NS none"} << "NS";
    QTest::newRow("a stop confirmed by the read-back keeps what the session still reports")
        << heard + QStringList{"WE moving", "confirmed"} << "WE";
}

// Plays the events in order on a fresh schedule and compares the axes that a stop would have to
// see confirmed.
void LinkScheduleTest::axes_a_stop_must_see_confirmed() {
    QFETCH(QStringList, events);
    QFETCH(QString, axes);

    const QMap<QString, MotionAxis> axis_of = {{"NS", MotionAxis::NorthSouth},
                                               {"WE", MotionAxis::WestEast}};
    const QMap<QString, AxisReport> report_of = {{"moving", AxisReport::Moving},
                                                 {"stopped", AxisReport::Stopped},
                                                 {"alert", AxisReport::Alert},
                                                 {"none", AxisReport::None}};
    LinkSchedule schedule;
    const auto now = LinkSchedule::TimePoint(std::chrono::hours(1));
    for (const QString& event : events) {
        const QStringList words = event.split(' ');
        // Makes a whole stop, confirmed on the session. request_stop() has to return Stopping, so
        // this event fits only where the schedule still sees a reason to send one.
        if (event == QLatin1String("confirmed")) {
            QCOMPARE(schedule.request_stop(), Report::Stopping);
            QCOMPARE(schedule.next(now).kind, Kind::SendStop);
            QCOMPARE(schedule.stop_confirmed_by_mount(now), Report::Confirmed);
        } else if (words.first() == QLatin1String("sent")) {
            schedule.motion_sent(axis_of.value(words.last()));
        } else if (words.first() == QLatin1String("refused")) {
            schedule.motion_refused(axis_of.value(words.last()));
        } else {
            // value() would turn a misspelt report into a default one without a word, so the row
            // fails here instead.
            QVERIFY2(report_of.contains(words.last()), qPrintable(event));
            schedule.set_motion_reported(axis_of.value(words.first()),
                                         report_of.value(words.last()));
        }
    }
    const MotionAxes found = schedule.axes_to_confirm();
    QStringList names;
    // The fixed order makes the text independent of the order of the events: both axes always read
    // "NS WE", and none gives an empty text.
    for (const QString& name : {QStringLiteral("NS"), QStringLiteral("WE")}) {
        if (found.contains(axis_of.value(name)))
            names << name;
    }
    QCOMPARE(names.join(' '), axes);
}

void LinkScheduleTest::held_moves_data() {
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("log");

    // What each reached limit looks like in the log: the limit itself, the report set in settle(),
    // then an ordinary stop. No "asked to stop" line appears, as no request was made.
    const QStringList limit_stop =
        QStringList{"limit reached: ok", "report stopping"} + CONFIRMED_STOP;

    // The move starts at 0 and ends at 10 ms. The limit falls at 120000 ms, which leaves 119990
    // ms.
    Script script;
    script.move_limit = 120s;
    script.before = QStringList{"move west"};
    QTest::newRow("a held move ends in the confirmed stop once it lasts longer than the limit")
        << script << QStringList{"move west: ok", "wait 119990 ms"} + limit_stop;

    script.move_limit = 0s;
    QTest::newRow("without a limit a held move goes on until the release")
        << script << QStringList{"move west: ok"};

    script = {};
    script.move_limit = 120s;
    script.before = QStringList{"move west"};
    script.after[0] = QStringList{"stop"};
    QTest::newRow("a release before the limit: no stop of the limit's after it")
        << script << QStringList{"move west: ok", "asked to stop: stopping"} + CONFIRMED_STOP;

    // The move north starts at 10 ms and ends at 20 ms. Its limit falls at 1010 ms, so the wait is
    // 990 ms; counted from the move west it would be 980 ms.
    script = {};
    script.move_limit = 1s;
    script.before = QStringList{"move west"};
    script.after[0] = QStringList{"move north"};
    QTest::newRow("a newer move is a new hold: the limit counts from it")
        << script << QStringList{"move west: ok", "move north: ok", "wait 990 ms"} + limit_stop;

    script = {};
    script.move_limit = 1500ms;
    script.before = QStringList{"move west"};
    script.move_acks = QStringList{"lost", "ok"};
    QTest::newRow("a move's second try holds on from the first")
        << script
        << QStringList{"move west: lost", "wait 990 ms", "move west: ok", "wait 490 ms"} +
               limit_stop;

    script.move_limit = 60s;
    script.move_acks = QStringList{"lost", "lost", "lost"};
    QTest::newRow("a move that failed for good is no hold to stop")
        << script
        << QStringList{"move west: lost", "wait 990 ms", "move west: lost", "wait 990 ms",
                       "move west: failed"};

    // The tries start at 0, 1000 and 2000 ms, and the last one ends at 2010 ms. Until the limit at
    // 60000 ms, counted from the first try, 57990 ms remain.
    script = {};
    script.move_limit = 60s;
    script.before = QStringList{"move west"};
    script.move_acks = QStringList{"unanswered", "lost", "lost"};
    QTest::newRow("a move without an answer may have started: its limit holds after the tries")
        << script
        << QStringList{"move west: unanswered",    "wait 990 ms",  "move west: lost", "wait 990 ms",
                       "move west: not confirmed", "wait 57990 ms"} +
               limit_stop;

    script = {};
    script.move_limit = 60s;
    script.before = QStringList{"move west"};
    script.during[0] = QStringList{"tracking"};
    script.move_acks = QStringList{"unanswered"};
    QTest::newRow("a move without an answer and a newer request: not tried, the limit holds")
        << script
        << QStringList{"move west: not confirmed", "tracking: ok", "wait 59980 ms"} + limit_stop;

    // The renewal runs from 500 to 510 ms, and the limit stays at 60000 ms from the start of the
    // move, so 59490 ms remain. A renewal neither starts a new hold nor, when unanswered, ends the
    // old one.
    script = {};
    script.renew_every = 500ms;
    script.move_limit = 60s;
    script.before = QStringList{"move west"};
    script.renew_acks = QStringList{"unanswered"};
    QTest::newRow("a renewal without an answer is the last, and the limit still holds")
        << script
        << QStringList{"move west: ok", "wait 490 ms", "renew west: unanswered", "wait 59490 ms"} +
               limit_stop;

    script = {};
    script.renew_every = 500ms;
    script.before = QStringList{"move west"};
    // Step 0 is the move and steps 1 to 3 are renewals, so the release comes after the third.
    script.after[3] = QStringList{"stop"};
    QTest::newRow("a pulse is renewed until the release; the stop goes out as for every move")
        << script
        << QStringList{"move west: ok",  "wait 490 ms",
                       "renew west: ok", "wait 490 ms",
                       "renew west: ok", "wait 490 ms",
                       "renew west: ok", "asked to stop: stopping"} +
               CONFIRMED_STOP;

    script = {};
    script.renew_every = 500ms;
    script.before = QStringList{"move west"};
    script.during[1] = QStringList{"stop"};
    QTest::newRow("a release breaks off a renewal under way, which never goes again")
        << script
        << QStringList{"move west: ok", "wait 490 ms", "asked to stop: stopping",
                       "renew west: broken off"} +
               CONFIRMED_STOP;

    // The limit is set to show that the hold is gone: if it still held, a wait and a stop would
    // follow the failure.
    script = {};
    script.renew_every = 500ms;
    script.move_limit = 60s;
    script.before = QStringList{"move west"};
    script.renew_acks = QStringList{"ok", "lost"};
    QTest::newRow("a renewal the mount did not take ends the pulses and the hold")
        << script
        << QStringList{"move west: ok", "wait 490 ms", "renew west: ok", "wait 490 ms",
                       "renew west: failed"};

    script = {};
    script.renew_every = 500ms;
    script.before = QStringList{"move west"};
    script.after[1] = QStringList{"move north"};
    script.after[3] = QStringList{"stop"};
    QTest::newRow("a newer move's pulses replace the older move's")
        << script
        << QStringList{"move west: ok",          "wait 490 ms", "renew west: ok",
                       "move north: ok",         "wait 490 ms", "renew north: ok",
                       "asked to stop: stopping"} +
               CONFIRMED_STOP;

    // Renewals go out at 500 and 1000 ms, the second ending at 1010 ms. The next would be due at
    // 1500 ms, but the limit at 1200 ms comes first, after 190 ms.
    script = {};
    script.renew_every = 500ms;
    script.move_limit = 1200ms;
    script.before = QStringList{"move west"};
    QTest::newRow("the limit ends pulses too")
        << script
        << QStringList{"move west: ok", "wait 490 ms",    "renew west: ok",
                       "wait 490 ms",   "renew west: ok", "wait 190 ms"} +
               limit_stop;

    // The toggle runs from 10 to 20 ms and does not shift the renewal due at 500 ms, so the wait
    // is 480 ms. As it is no motion, it does not end the pulses either.
    script = {};
    script.renew_every = 500ms;
    script.before = QStringList{"move west", "tracking"};
    script.after[2] = QStringList{"stop"};
    QTest::newRow("what was queued behind the move goes between the renewals")
        << script
        << QStringList{"move west: ok", "tracking: ok", "wait 480 ms", "renew west: ok",
                       "asked to stop: stopping"} +
               CONFIRMED_STOP;
}

void LinkScheduleTest::held_moves() {
    QFETCH(Script, script);
    QFETCH(QStringList, log);
    QCOMPARE(Runner(script).run(), log);
}

// The link's race: the mount took a pulse just as a stop was asked. The stop goes out, and
// nothing renews the older pulse after it.
void LinkScheduleTest::pulse_taken_after_a_newer_wish_is_not_renewed() {
    LinkSchedule schedule;
    auto now = LinkSchedule::TimePoint(std::chrono::hours(1));
    schedule.request_move(Motion::West);
    const LinkSchedule::Step move = schedule.next(now);
    QCOMPARE(move.kind, Kind::Move);
    QCOMPARE(schedule.request_stop(), Report::Stopping);
    // The mount did take the move, and the schedule accepts that although a stop is already asked.
    QVERIFY(schedule.move_done(move, true, now));
    // The step handed in is the older move. The schedule has to see from it that this is no longer
    // the latest wish and set no renewal.
    schedule.pulse_sent(move, Motion::West, 500ms, now);

    QCOMPARE(schedule.next(now).kind, Kind::SendStop);
    QCOMPARE(schedule.stop_confirmed_by_mount(now), Report::Confirmed);
    // Far beyond the 500 ms after which a renewal would have been due. Idle, not RenewPulse, shows
    // that none was left over.
    now += 10s;
    QCOMPARE(schedule.next(now).kind, Kind::Idle);
}

void LinkScheduleTest::acceleration_data() {
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("log");

    // The runner's rate starts at 1, so the first step leads to 2 and the second to 3. The move
    // goes again with each step, which is why the line names the direction.
    const QString up_to_2 = QStringLiteral("rate up then west again: to 2");
    const QString up_to_3 = QStringLiteral("rate up then west again: to 3");

    // The steps are due at 2000, 4000 and 6000 ms from the start of the move; each takes 10 ms,
    // hence the waits of 1990 ms. After the third the schedule is idle, since the top ends the
    // stepping.
    Script script;
    script.accelerate_every = 2s;
    script.before = QStringList{"move west"};
    script.rate_ups = QStringList{"ok", "ok", "top"};
    QTest::newRow("steps up at N, 2N, ... from the move's start until the top")
        << script
        << QStringList{"move west: ok",
                       "wait 1990 ms",
                       up_to_2,
                       "wait 1990 ms",
                       up_to_3,
                       "wait 1990 ms",
                       "rate up then west again: at the top"};

    script.accelerate_every = 0s;
    QTest::newRow("off: the rate stays") << script << QStringList{"move west: ok"};

    script = {};
    script.accelerate_every = 2s;
    script.before = QStringList{"move west"};
    script.after[0] = QStringList{"stop"};
    QTest::newRow("released before the first step: nothing to take back")
        << script << QStringList{"move west: ok", "asked to stop: stopping"} + CONFIRMED_STOP;

    script.after = {};
    // Step 2 is the second step up. Although the rate has gone from 1 to 3, one message brings it
    // back, and only after the stop is confirmed.
    script.after[2] = QStringList{"stop"};
    QTest::newRow("released after steps: the stop first, then the rate of the press")
        << script
        << QStringList{"move west: ok", "wait 1990 ms", up_to_2,
                       "wait 1990 ms",  up_to_3,        "asked to stop: stopping"} +
               CONFIRMED_STOP + QStringList{"rate back to 1: ok"};

    // The step is broken off before rate_stepping_up() is called for it, so the schedule has no
    // rate to go back to.
    script.after = {};
    script.during[1] = QStringList{"stop"};
    QTest::newRow("released while the first step goes out: it is broken off, nothing to take back")
        << script
        << QStringList{"move west: ok", "wait 1990 ms", "asked to stop: stopping",
                       "rate up then west again: broken off"} +
               CONFIRMED_STOP;

    // The wheel step takes the rate from 2 to 1 and is sent with the move again, as the hold goes
    // on. No wait follows it and the stop brings no "rate back": the rate now counts as chosen by
    // the user.
    script.during = {};
    script.after[1] = QStringList{"rate -1"};
    script.after[2] = QStringList{"stop"};
    QTest::newRow("a wheel step during the hold: the steps end and the user's rate stays")
        << script
        << QStringList{"move west: ok", "wait 1990 ms", up_to_2, "rate -1 then west again: ok",
                       "asked to stop: stopping"} +
               CONFIRMED_STOP;

    // The stop and the new move are asked together after the first step up. The outcomes run on
    // across both holds: the move west uses one "ok", the move north the other "ok" and then
    // "top".
    script.after = {};
    script.after[1] = QStringList{"stop", "move north"};
    script.rate_ups = QStringList{"ok", "ok", "top"};
    QTest::newRow("a second press: the rate back before its move, its own steps from its start")
        << script
        << QStringList{"move west: ok", "wait 1990 ms", up_to_2, "asked to stop: stopping"} +
               CONFIRMED_STOP +
               QStringList{"rate back to 1: ok", "move north: ok",
                           "wait 1990 ms",       "rate up then north again: to 2",
                           "wait 1990 ms",       "rate up then north again: at the top"};

    // With no stop in between, the return to the old rate is a step of its own. It names no
    // direction, because the move west is not sent again; the move north follows with the rate of
    // the press.
    script.after = {};
    script.after[1] = QStringList{"move north"};
    script.rate_ups = QStringList{"ok", "top"};
    QTest::newRow("a newer move without a release: the rate back first, then the move")
        << script
        << QStringList{"move west: ok",
                       "wait 1990 ms",
                       up_to_2,
                       "rate back to 1: ok",
                       "move north: ok",
                       "wait 1990 ms",
                       "rate up then north again: at the top"};

    // The second step ends at 4010 ms and the limit falls at 5000 ms, before the third step due at
    // 6000 ms, so the wait is 990 ms. Steps up do not start the hold anew.
    script = {};
    script.accelerate_every = 2s;
    script.move_limit = 5s;
    script.before = QStringList{"move west"};
    QTest::newRow("the limit of a held move still holds, and its stop takes the rate back")
        << script
        << QStringList{"move west: ok",     "wait 1990 ms",   up_to_2,
                       "wait 1990 ms",      up_to_3,          "wait 990 ms",
                       "limit reached: ok", "report stopping"} +
               CONFIRMED_STOP + QStringList{"rate back to 1: ok"};
}

void LinkScheduleTest::acceleration() {
    QFETCH(Script, script);
    QFETCH(QStringList, log);
    QCOMPARE(Runner(script).run(), log);
}

// Makes a main() with a QCoreApplication, so the test needs no display. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(LinkScheduleTest)
#include "test_link_schedule.moc"
