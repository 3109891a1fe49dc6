// The focus link's thread: a start's check, the moves the notches add up to, the abort, and
// the session followed while nothing is due.

#include "focus/focus_link.h"

#include "focus/focus_commands.h"
#include "indi/indi_names.h"
#include "indi/indi_session.h"
#include "mount/focus_input_gate.h"
#include "platform/diagnostics.h"
#include "platform/interruptible_wait.h"
#include "platform/wake_event.h"

namespace {

using Answer = MountAnswer::Kind;

const QString REFUSED_TEXT = QStringLiteral("the focuser refused it");
const QString NO_SESSION_TEXT = QStringLiteral("no session with the focuser");
const QString CANNOT_MOVE_TEXT = QStringLiteral("the focuser has no way to be moved");

// Falls back on a fixed text, so that a failure signal does not carry an empty reason.
QString refusal(const CommandCheck& check) {
    return check.words().isEmpty() ? REFUSED_TEXT : check.words();
}

// The first test that fails gives the outcome, so the order matters: an absent device is unknown
// rather than not connected, and an unconnected one is not judged on whether it is a focuser.
FocuserCheck::Outcome check_outcome(const FocuserReading& focuser) {
    if (!focuser.present)
        return FocuserCheck::Outcome::UnknownDevice;
    if (focuser.connected != true)
        return FocuserCheck::Outcome::NotConnected;
    if (!focuser.is_focuser())
        return FocuserCheck::Outcome::NotAFocuser;
    return FocuserCheck::Outcome::Ready;
}

} // namespace

// interrupt_ must exist before session_, which takes its descriptor so that a signal can break off
// a wait on the server. requests_ is separate: it wakes the idle thread without disturbing a
// running command.
FocusLink::FocusLink(FocusInputGate& gate, QObject* parent)
    : QObject(parent)
    , gate_(gate)
    , requests_(std::make_unique<WakeEvent>())
    , interrupt_(std::make_unique<WakeEvent>())
    , session_(std::make_unique<IndiSession>(interrupt_->fd())) {
    // The check's result is emitted on the link's thread, and Qt can queue it to a receiver in
    // another thread only if the type is registered.
    qRegisterMetaType<FocuserCheck>();
    // Called on the link's thread, the only one that drives session_ once it runs. publish() takes
    // the lock itself, so calls that can change the session are made with mutex_ released.
    session_->on_changed = [this](unsigned) {
        publish();
    };
    // Started last, because run() uses the session and its callback at once.
    thread_ = std::thread([this] { run(); });
}

// Ends the thread without asking for an abort; finish() is the way out that asks for one. Both
// events are needed: interrupt_ ends a wait inside a command, requests_ the idle wait.
FocusLink::~FocusLink() {
    under_lock([&] {
        quit_ = true;
        interrupt_->signal();
        requests_->signal();
    });
    if (thread_.joinable())
        thread_.join();
}

void FocusLink::focus_step(int step, TimePoint time) {
    // Through the lock as every request of the mouse; its refusal is the lock's to tell.
    if (!gate_.admit_focus_input())
        return;
    // The sizer, the options and the pending sum are shared with the link's thread. A notch
    // signals only requests_, so a move under way runs to its end and the notches turned meanwhile
    // go out together as the next one.
    std::lock_guard<std::mutex> lock(mutex_);
    const int notch = sizer_.notch(step, time, options_);
    pending_steps_ = add_notch(pending_steps_, notch, options_);
    requests_->signal();
}

void FocusLink::set_focusing(bool on) {
    emit focusing_changed(on);
}

// No wake-up is needed, as the options are read when a notch comes in.
void FocusLink::set_options(const FocusOptions& options) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_ = options;
}

// A check not yet taken up is replaced by the newer one. Steps still pending are dropped, so that
// notches turned before the check do not move the focuser it names.
void FocusLink::check_focuser(const QString& host, int port, const QString& device_name) {
    std::lock_guard<std::mutex> lock(mutex_);
    check_ = CheckRequest{host, port, device_name};
    pending_steps_ = 0;
    requests_->signal();
}

// Returns at once; run() does the abort on the link's thread. A running check does not count as
// busy, so it is left to end before the abort is looked at.
void FocusLink::end_control() {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_steps_ = 0;
    abort_wanted_ = true;
    // A move waited on gives way: its end is the abort's to tell.
    if (busy_)
        interrupt_->signal();
    requests_->signal();
}

bool FocusLink::finish(std::chrono::milliseconds limit) {
    end_control();
    std::unique_lock<std::mutex> lock(mutex_);
    // abort_wanted_ was set just above, so even an idle link is waited for until run() has dealt
    // with it. True means that the thread is through with the request in time, whether the abort
    // was confirmed, failed or not needed. The limit bounds this wait only; the join after it
    // relies on the interrupt.
    const bool settled =
        settled_.wait_for(lock, limit, [this] { return !abort_wanted_ && !busy_; });
    quit_ = true;
    interrupt_->signal();
    requests_->signal();
    lock.unlock();
    if (thread_.joinable())
        thread_.join();
    return settled;
}

FocuserSnapshot FocusLink::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return snapshot_;
}

// Taking the snapshot also arms focuser_changed() again. A receiver that used snapshot() instead
// would get no further signal.
FocuserSnapshot FocusLink::take_snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    snapshot_announced_ = false;
    return snapshot_;
}

void FocusLink::publish() {
    FocuserSnapshot snapshot;
    if (const auto& target = session_->target()) {
        snapshot.server = target->server();
        snapshot.device = target->device;
        switch (session_->phase()) {
        case IndiSession::Phase::Ready:
            snapshot.link = FocuserSnapshot::Link::Connected;
            break;
        case IndiSession::Phase::Subscribing:
            snapshot.link = FocuserSnapshot::Link::Connecting;
            break;
        case IndiSession::Phase::Down:
            // Down without an error is shown as connecting, since no attempt has failed yet.
            snapshot.link = session_->last_error().isEmpty() ? FocuserSnapshot::Link::Connecting
                                                             : FocuserSnapshot::Link::Down;
            break;
        }
    }
    snapshot.link_error = session_->last_error();
    snapshot.focuser = read_focuser(session_->mount());
    snapshot.message = session_->mount().last_message();
    const bool announce = under_lock([&] {
        snapshot_ = std::move(snapshot);
        // Only the first change since the last take_snapshot() is announced: five changes in a row
        // give one signal, and the receiver then takes the newest state.
        return !std::exchange(snapshot_announced_, true);
    });
    // Emitted after the lock is released, so a slot called directly may take a snapshot without
    // deadlock.
    if (announce)
        emit focuser_changed();
}

// One request is served per turn, in the order check, abort, move, and the session is followed
// only when none is waiting. mutex_ is held while choosing and released for the work, so requests
// can come in meanwhile.
void FocusLink::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        // Cleared under the lock and before the requests are looked at: one made later signals
        // again and ends the idle wait. Clearing after the look could lose it.
        requests_->clear();
        if (check_) {
            const CheckRequest request = *std::exchange(check_, std::nullopt);
            // Drops a signal left from earlier work, which would break off this check at once. It
            // is done before unlocking, so that an interrupt meant for the check survives.
            interrupt_->clear();
            lock.unlock();
            run_check(request);
            lock.lock();
            continue;
        }
        if (abort_wanted_) {
            // Nothing of ours may be moving, and nothing reported moving: nothing to abort.
            const bool moving = move_open_ || read_focuser(session_->mount()).moving;
            if (!moving) {
                abort_wanted_ = false;
                settled_.notify_all();
                continue;
            }
            interrupt_->clear();
            busy_ = true;
            lock.unlock();
            run_abort();
            lock.lock();
            busy_ = false;
            abort_wanted_ = false;
            settled_.notify_all();
            continue;
        }
        if (pending_steps_ != 0) {
            // The whole sum is taken in one go; notches from here on start a new sum.
            const int steps = std::exchange(pending_steps_, 0);
            interrupt_->clear();
            busy_ = true;
            lock.unlock();
            run_move(steps);
            lock.lock();
            busy_ = false;
            settled_.notify_all();
            continue;
        }
        lock.unlock();
        follow_session();
        lock.lock();
    }
    settled_.notify_all();
}

// One turn of the idle link: either a reconnection that is due, or a single wait for a request,
// server data or the next deadline. It then returns, so that run() looks at the requests again.
void FocusLink::follow_session() {
    const auto now = Clock::now();
    if (session_->target() && session_->phase() == IndiSession::Phase::Down &&
        now >= session_->reconnect_due()) {
        session_->open();
        return;
    }
    // With nothing due the wait has no end of its own.
    auto deadline = Clock::time_point::max();
    if (const auto own = session_->next_deadline())
        deadline = std::min(deadline, *own);
    if (session_->target() && session_->phase() == IndiSession::Phase::Down)
        deadline = std::min(deadline, session_->reconnect_due());
    pollfd entries[2] = {{requests_->fd(), POLLIN, 0}, {session_->fd(), POLLIN, 0}};
    wait_until_ready(entries, 2, deadline, -1);
    // Any event counts, not just readable data, so a hang-up or error also reaches the session.
    if (entries[1].revents != 0)
        session_->read_available();
    session_->on_time(Clock::now());
}

void FocusLink::run_check(const CheckRequest& request) {
    session_->set_target({request.host, request.port, request.device});
    // From here an abort is sent only if the focuser reports itself moving, until run_move() opens
    // a move again.
    under_lock([&] { move_open_ = false; });
    FocuserCheck check;
    check.server = session_->target()->server();
    check.device = request.device;
    const auto started = Clock::now();
    // Counted from before the connection is opened, so time spent connecting is taken off the time
    // left for the answer.
    const auto deadline = started + CHECK_LIMIT;
    if (session_->phase() == IndiSession::Phase::Down) {
        const SocketResult opened = session_->open();
        // Only finish() and the destructor interrupt a check, so nobody is told of a result.
        if (opened.was_interrupted())
            return;
        if (!opened.done()) {
            check.error = opened.error;
            emit focuser_checked(check);
            return;
        }
    }
    const Answer answer =
        session_
            ->wait_until([this] { return session_->phase() == IndiSession::Phase::Ready; },
                         deadline)
            .kind;
    if (answer == Answer::Interrupted)
        return;
    // The phase decides, not the kind of answer, so a time-out and a session that broke both end
    // here; last_error() tells them apart.
    if (session_->phase() != IndiSession::Phase::Ready) {
        check.outcome = FocuserCheck::Outcome::ServerFault;
        check.error = session_->last_error().isEmpty()
                          ? QStringLiteral("the server answered nothing within %1 s")
                                .arg(CHECK_LIMIT.count() / 1000)
                          : session_->last_error();
        emit focuser_checked(check);
        return;
    }
    check.outcome = check_outcome(read_focuser(session_->mount()));
    emit focuser_checked(check);
}

void FocusLink::run_move(int steps) {
    // The steps are dropped, not kept for the next session: a late move would surprise the user.
    if (session_->phase() != IndiSession::Phase::Ready) {
        emit focus_step_failed(session_->last_error().isEmpty()
                                   ? NO_SESSION_TEXT
                                   : NO_SESSION_TEXT + QStringLiteral(": ") +
                                         session_->last_error());
        return;
    }
    const QString device = session_->target()->device;
    // The focuser's latest reading decides the way it is moved; an absolute move carries its own
    // target and so skips the direction step below.
    const FocusMove move = plan_focus_move(read_focuser(session_->mount()), steps);
    QString xml;
    QString property;
    switch (move.kind) {
    case FocusMove::Kind::PastEnd:
        emit focus_at_limit(move.reason);
        return;
    case FocusMove::Kind::None:
        emit focus_step_failed(CANNOT_MOVE_TEXT);
        return;
    case FocusMove::Kind::Absolute:
        xml = focus_commands::absolute_xml(device, move.amount);
        property = QLatin1String(indi::ABS_FOCUS_POSITION);
        break;
    case FocusMove::Kind::Relative:
        xml = focus_commands::relative_xml(device, move.amount);
        property = QLatin1String(indi::REL_FOCUS_POSITION);
        break;
    case FocusMove::Kind::Timed:
        xml = focus_commands::timer_xml(device, move.amount);
        property = QLatin1String(indi::FOCUS_TIMER);
        break;
    }
    if (move.kind != FocusMove::Kind::Absolute) {
        // The direction first, confirmed: the move's number alone says nothing of it.
        CommandCheck direction = CommandCheck::switch_on(
            QLatin1String(indi::FOCUS_MOTION),
            QLatin1String(move.outward ? indi::FOCUS_OUTWARD : indi::FOCUS_INWARD));
        const Answer answer =
            session_
                ->command(focus_commands::direction_xml(device, move.outward).toUtf8(), direction,
                          ANSWER_LIMIT)
                .kind;
        // The move itself has not been sent and move_open_ is still unset, so run() aborts only if
        // the focuser reports moving.
        if (answer == Answer::Interrupted)
            return;
        if (answer != Answer::Confirmed) {
            emit focus_step_failed(answer == Answer::Refused
                                       ? refusal(direction)
                                       : QStringLiteral("no answer to the focuser's direction"));
            return;
        }
    }
    // Set before the command goes out, as the focuser may move before any answer comes. Set later,
    // an interrupted move could look like nothing to abort.
    under_lock([&] { move_open_ = true; });
    CommandCheck check = CommandCheck::focus_move(property);
    const Answer answer = session_->command(xml.toUtf8(), check, MOVE_LIMIT).kind;
    switch (answer) {
    case Answer::Confirmed:
        under_lock([&] { move_open_ = false; });
        // Reports the steps asked for, not move.amount, which may be a position or a time.
        emit focus_moved(steps);
        return;
    case Answer::Refused:
        under_lock([&] { move_open_ = false; });
        emit focus_step_failed(refusal(check));
        return;
    case Answer::Interrupted:
        return; // the abort that broke it off tells the rest
    case Answer::NoAnswer:
        // Its state in doubt: a new session reads it anew, and the end of control aborts it.
        session_->reset(QStringLiteral("no answer to a focuser move within %1 s")
                            .arg(MOVE_LIMIT.count() / 1000));
        emit focus_step_failed(QStringLiteral("no answer from the focuser"));
        return;
    default: // the session ended before an answer
        // move_open_ stays set, so the end of control still tries to abort this move.
        emit focus_step_failed(NO_SESSION_TEXT + QStringLiteral(": ") + session_->last_error());
        return;
    }
}

void FocusLink::run_abort() {
    // An abort does not wait for the reconnection to fall due; it opens the session at once and
    // then gives it time to become ready.
    if (session_->phase() == IndiSession::Phase::Down && session_->target())
        session_->open();
    if (session_->phase() == IndiSession::Phase::Subscribing)
        session_->wait_until([this] { return session_->phase() == IndiSession::Phase::Ready; },
                             Clock::now() + CHECK_LIMIT);
    if (session_->phase() != IndiSession::Phase::Ready) {
        print_line(QStringLiteral("The focuser's abort could not be sent: ") + NO_SESSION_TEXT);
        emit focus_abort_failed(NO_SESSION_TEXT);
        return;
    }
    CommandCheck check = CommandCheck::focus_abort();
    const Answer answer =
        session_
            ->command(focus_commands::abort_xml(session_->target()->device).toUtf8(), check,
                      ANSWER_LIMIT)
            .kind;
    switch (answer) {
    case Answer::Confirmed:
        under_lock([&] { move_open_ = false; });
        emit focus_aborted();
        return;
    case Answer::Refused:
        // move_open_ is left as it was, so after a refused move abort a later end_control() asks
        // again.
        emit focus_abort_failed(refusal(check));
        return;
    case Answer::Interrupted:
        return;
    default: // no answer, or the session ended before one
        emit focus_abort_failed(QStringLiteral("no answer from the focuser"));
        return;
    }
}
