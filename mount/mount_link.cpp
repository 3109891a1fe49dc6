// The link's thread: it runs each step the schedule gives (the commands on the session, the
// stop and its fallback beside the session, the start's check of the mount), settles the
// outcome with the schedule, and follows the session while nothing is due.

#include "mount/mount_link.h"

#include "mount/motion_blocker.h"
#include "mount/rate_cap.h"
#include "platform/diagnostics.h"

#include <algorithm>
#include <functional>

namespace {

using Kind = LinkSchedule::Step::Kind;
using StopReport = LinkSchedule::StopReport;
using Answer = MountAnswer::Kind;

const QString PARKED_TEXT = QStringLiteral("parked: unpark it first");
const QString NOT_CONNECTED_TEXT = QStringLiteral("driver not connected to the mount");
const QString GOTO_TEXT = QStringLiteral("slewing to a target (goto): wait for it to end");
const QString PARKING_TEXT =
    QStringLiteral("parking: wait for it to end, or press Escape in the window to stop it");
const QString UNPARKING_TEXT = QStringLiteral("unparking: wait for it to end");
const QString NO_FOCUSER_TEXT = QStringLiteral("no focuser");

// Why the mount must not be moved by hand now, by motion_blocker(); empty when it may.
QString motion_refusal(const MountState& mount) {
    switch (motion_blocker(mount)) {
    case MotionBlocker::NotConnected:
        return NOT_CONNECTED_TEXT;
    case MotionBlocker::Parked:
        return PARKED_TEXT;
    case MotionBlocker::Parking:
        return PARKING_TEXT;
    case MotionBlocker::Unparking:
        return UNPARKING_TEXT;
    case MotionBlocker::Slewing:
        return GOTO_TEXT;
    case MotionBlocker::NoDevice:
    case MotionBlocker::NoMotionControls:
        // Only a start's check refuses these: a device gone from a live session is the
        // driver's to answer, and the move's own check tells what came of it.
    case MotionBlocker::None:
        break;
    }
    return {};
}

// A pulse is renewed halfway through, so that a late renewal still finds it running.
std::chrono::milliseconds renewal_interval(const MotionOptions& options) {
    // The default pulse of 1000 ms gives 500 ms; an odd length is rounded down, 1001 ms giving 500
    // too.
    return options.guide_pulse / 2;
}

// Why a command failed, as a failure's signal tells it: the driver's words, or ours, for a
// refusal; nothing for a command that may not have reached the mount.
QString reason_of(const MountAnswer& answer) {
    return answer.is(MountAnswer::Kind::Refused) ? answer.reason() : QString();
}

} // namespace

MountLink::MountLink(QObject* parent)
    : MountLink(std::make_unique<EkosMountProxy>(), parent) {}

MountLink::MountLink(std::unique_ptr<EkosMountProxy> proxy, QObject* parent)
    : QObject(parent)
    , client_(std::move(proxy))
    , lock_(mutex_, {[this](bool locked) { emit lock_changed(locked); },
                     [this] {
                         emit refused_while_locked();
                     }})
    , direction_({[this] { emit direction_as_asked(); },
                  [this](const DirectionMismatch& mismatch) {
                      emit direction_mismatch(mismatch);
                  }})
    , health_([this](const LinkHealthReport& report, bool turned) {
        publish();
        if (turned) {
            emit link_health_changed(report);
            bring_rate_to_cap();
        }
    })
    , acceleration_(mutex_, schedule_)
    , park_({[this](bool parking) { emit park_under_way(parking); },
             [this](bool parked) { emit park_done(parked); },
             [this](bool parking, const QString& reason) { emit park_failed(parking, reason); },
             [this] { emit park_aborted(); },
             [this](const QString& reason) {
                 emit park_abort_failed(reason);
             }}) {
    qRegisterMetaType<MountCheck>();
    qRegisterMetaType<DirectionMismatch>();
    qRegisterMetaType<LinkHealthReport>();
    client_.on_changed([this](unsigned changes) { session_changed(changes); });
    thread_ = std::thread([this] { run(); });
}

MountLink::~MountLink() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        client_.end();
        requests_.signal();
    }
    if (thread_.joinable())
        thread_.join();
    lock_.stop_thread();
}

void MountLink::move(Motion motion) {
    request_unless_locked(LockFeature::Request::Move, [&] { schedule_.request_move(motion); });
}

void MountLink::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    lock_.stopped(Clock::now());
    report_stop_locked(schedule_.request_stop());
    after_request_locked();
}

void MountLink::toggle_tracking() {
    request_unless_locked(LockFeature::Request::Other,
                          [&] { schedule_.request_toggle_tracking(); });
}

void MountLink::step_slew_rate(int step) {
    request_unless_locked(LockFeature::Request::Other, [&] { schedule_.request_rate_step(step); });
}

void MountLink::focus_step(int, Clock::time_point) {
    if (admit_focus_input())
        emit focus_step_failed(NO_FOCUSER_TEXT);
}

bool MountLink::admit_focus_input() {
    // Through the lock as every request of the mouse: it counts as input for the lock that
    // comes by itself, and while locked it is the lock's refusal that is heard. Nothing of it
    // is the link's thread's.
    const bool admitted =
        under_lock([&] { return lock_.admit(LockFeature::Request::Other, Clock::now()); });
    if (!admitted)
        lock_.report();
    return admitted;
}

void MountLink::set_focusing(bool on) {
    emit focusing_changed(on);
}

void MountLink::request_unless_locked(LockFeature::Request kind,
                                      const std::function<void()>& request) {
    const bool admitted = under_lock([&] {
        if (!lock_.admit(kind, Clock::now()))
            return false;
        request();
        after_request_locked();
        return true;
    });
    // Heard at once, before whatever the link reports of later requests.
    if (!admitted)
        lock_.report();
}

void MountLink::park(bool parking) {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_.request_park(parking);
    after_request_locked();
}

void MountLink::abort_park() {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_.request_abort_park();
    after_request_locked();
}

// The target changes only when the check's step runs on the link's thread; a step under way still
// works with the old one.
void MountLink::check_mount(const QString& host, int port, const QString& device_name) {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_.request_mount_check({host, port, device_name});
    after_request_locked();
}

void MountLink::cancel_mount_check() {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_.cancel_mount_check();
    after_request_locked();
}

void MountLink::set_motion_options(const MotionOptions& options) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The cap chosen while the link is poor holds from now, not from the next change of rate.
    if (options.cap_rate_on_poor_link && !options_.cap_rate_on_poor_link)
        news_.push_back({RequestNews::Kind::CapChosen, StopReport::Nothing, Clock::now()});
    options_ = options;
    schedule_.set_move_limit(options.move_limit);
    acceleration_.options_changed(options);
    lock_.set_auto_lock_after(options.lock_after, Clock::now());
    // The link's wait may end sooner now.
    requests_.signal();
}

MotionOptions MountLink::motion_options() const {
    // A copy, so that a step works with one consistent set of choices even if the user changes
    // them while it runs.
    std::lock_guard<std::mutex> lock(mutex_);
    return options_;
}

bool MountLink::stop_pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return schedule_.stop_phase() != LinkSchedule::StopPhase::None;
}

MountSnapshot MountLink::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return snapshot_;
}

MountSnapshot MountLink::take_snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared under the same lock as the copy: a change published earlier is already in the copy,
    // and a later one is announced again.
    snapshot_announced_ = false;
    return snapshot_;
}

bool MountLink::finish(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::unique_lock<std::mutex> lock(mutex_);
    if (schedule_.stop_phase() == LinkSchedule::StopPhase::None && schedule_.moved_unconfirmed()) {
        report_stop_locked(schedule_.request_stop());
        after_request_locked();
    }
    const bool settled = settled_.wait_until(
        lock, deadline, [this] { return schedule_.stop_phase() == LinkSchedule::StopPhase::None; });
    quit_ = true;
    client_.end();
    requests_.signal();
    lock.unlock();
    // Joinable once only: the destructor, or a second call, finds nothing more to stop.
    if (thread_.joinable())
        thread_.join();
    lock_.stop_thread();
    return settled;
}

void MountLink::toggle_lock(Clock::time_point began) {
    under_lock([&] { lock_.toggle(Clock::now(), began); });
    // Told before the stop it asks for is under way, and whatever the link is doing.
    lock_.report();
    std::lock_guard<std::mutex> lock(mutex_);
    // Through the one stop path, as a release would: what our moves may have left running
    // ends, and no move asked for before the lock is left queued to go out after it (one
    // asked for since was refused).
    if (lock_.locked() && (schedule_.motion_possible() || schedule_.move_queued()))
        report_stop_locked(schedule_.request_stop());
    after_request_locked();
}

bool MountLink::input_locked() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lock_.locked();
}

void MountLink::after_request_locked() {
    // Opening the session again is the link's own business: any request goes first.
    if (reopening_session_ || (running_ && schedule_.should_interrupt(*running_)))
        client_.interrupt();
    requests_.signal();
}

void MountLink::session_changed(unsigned changes) {
    const auto now = Clock::now();
    health_.session_changed(client_, changes, motion_options(), now);
    publish(changes);
    direction_.session_changed(client_, changes, now);
    park_.session_changed(client_, changes);
}

void MountLink::publish(unsigned changes) {
    const IndiSession& session = client_.session();
    const MountState& mount = session.mount();
    std::optional<std::chrono::milliseconds> round_trip;
    if (const auto smoothed = session.round_trip().smoothed())
        round_trip = std::chrono::duration_cast<std::chrono::milliseconds>(
            *smoothed + RoundTripEstimate::Duration(0.5));
    const LinkHealthReport health = health_.report();
    const AxisReport north_south = mount.axis_report(MotionAxis::NorthSouth);
    const AxisReport west_east = mount.axis_report(MotionAxis::WestEast);
    bool announce = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        schedule_.set_motion_reported(MotionAxis::NorthSouth, north_south);
        schedule_.set_motion_reported(MotionAxis::WestEast, west_east);
        // A report that the window would not show otherwise waits for the next one it
        // would, and is not even copied, unless the window is to take the snapshot anyway:
        // it takes the latest.
        if (!snapshot_announced_ && !shown_.shows_otherwise(mount, round_trip, health, changes))
            return;
        shown_.given(mount, round_trip, health);
        snapshot_ = {link_status(), QString(), session.last_error(), mount, at_guide_pulses_,
                     round_trip,    health};
        if (session.target())
            snapshot_.server = session.target()->server();
        announce = !std::exchange(snapshot_announced_, true);
    }
    if (announce)
        emit mount_changed();
}

LinkStatus MountLink::link_status() const {
    const IndiSession& session = client_.session();
    if (!session.target())
        return LinkStatus::NoServer;
    switch (session.phase()) {
    case IndiSession::Phase::Ready:
        return LinkStatus::Connected;
    case IndiSession::Phase::Subscribing:
        return LinkStatus::Connecting;
    case IndiSession::Phase::Down:
        break;
    }
    if (session.last_error().isEmpty())
        return LinkStatus::Connecting;
    return session.has_been_ready() ? LinkStatus::Reconnecting : LinkStatus::Unreachable;
}

void MountLink::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (!news_.empty()) {
            const std::vector<RequestNews> news = std::exchange(news_, {});
            lock.unlock();
            for (const RequestNews& item : news)
                take_news(item);
            lock.lock();
            continue;
        }
        // From here on every request makes the descriptor readable again.
        requests_.clear();
        const auto now = Clock::now();
        Step step = schedule_.next(now);
        if (step.kind != Kind::Idle && step.kind != Kind::Wait) {
            // Cleared while the lock is held: a request from now on sees this step as running.
            client_.clear_interrupt();
            running_ = step;
            lock.unlock();
            run_step(step);
            lock.lock();
            running_.reset();
            settled_.notify_all();
            continue;
        }
        settled_.notify_all();
        if (client_.reopen_due(now)) {
            client_.clear_interrupt();
            reopening_session_ = true;
            // A read-back, a stop tried again or an abort that falls due meanwhile goes
            // first, as a request does.
            const std::optional<Clock::time_point> yield_at =
                step.kind == Kind::Wait ? std::optional<Clock::time_point>(step.not_before)
                                        : std::nullopt;
            lock.unlock();
            client_.open(yield_at);
            lock.lock();
            reopening_session_ = false;
            continue;
        }

        // Idle: follow the session until a request comes or something is due.
        const Clock::time_point deadline = next_deadline(step);
        lock.unlock();
        client_.follow(deadline, requests_.fd());
        lock.lock();
    }
    settled_.notify_all();
}

MountLink::Clock::time_point MountLink::next_deadline(const Step& step) const {
    Clock::time_point deadline =
        step.kind == Kind::Wait ? step.not_before : Clock::time_point::max();
    if (const std::optional<Clock::time_point> client = client_.next_deadline())
        deadline = std::min(deadline, *client);
    return deadline;
}

void MountLink::report_stop_locked(StopReport report) {
    if (report != StopReport::Nothing)
        news_.push_back({RequestNews::Kind::StopReport, report, Clock::now()});
}

void MountLink::take_news(const RequestNews& news) {
    switch (news.kind) {
    case RequestNews::Kind::CapChosen:
        bring_rate_to_cap();
        return;
    case RequestNews::Kind::StopReport:
        // The stop's time to be confirmed counts from its request.
        if (news.report == StopReport::Stopping)
            health_.stop_asked(news.at);
        emit_stop_report(news.report);
        return;
    }
}

void MountLink::emit_stop_report(StopReport report) {
    switch (report) {
    case StopReport::Stopping:
        emit stop_under_way();
        break;
    case StopReport::Unconfirmed:
        emit stop_unconfirmed();
        break;
    case StopReport::Confirmed:
        emit stop_confirmed();
        health_.stop_confirmed(client_.session().axes_off_at(), motion_options(), Clock::now());
        break;
    case StopReport::Nothing:
        break;
    }
}

// Runs one step on the link's thread, without the lock, then settles its outcome.
void MountLink::run_step(Step& step) {
    const auto started = Clock::now();
    direction_.step_begins(step.kind);

    switch (step.kind) {
    case Kind::SendStop:
        send_stop(started);
        return;
    case Kind::ReadMotion: {
        // Taken here: the read-back may run beside the session, on a thread of its own.
        const MotionAxes moved = under_lock([&] { return schedule_.axes_to_confirm(); });
        const MountAnswer reading = client_.read_motion(moved);
        emit_stop_report(under_lock([&] { return schedule_.motion_read(reading.kind, started); }));
        return;
    }
    case Kind::AbortMotion: {
        const MountAnswer answer = client_.abort();
        if (answer.is(Answer::Interrupted))
            return; // the link is ending
        const bool acknowledged = answer.is(Answer::Confirmed) || answer.is(Answer::Delivered);
        emit_stop_report(under_lock([&] { return schedule_.abort_sent(acknowledged, started); }));
        return;
    }
    case Kind::Move:
        send_move(step, started);
        return;
    case Kind::ToggleTracking:
        switch_tracking(step);
        return;
    case Kind::SelectRate:
        select_rate(step);
        return;
    case Kind::CheckMount:
        check_mount_step(step);
        return;
    case Kind::LimitReached:
        emit move_limit_reached(static_cast<int>(motion_options().move_limit.count()));
        // A stop the schedule began of itself counts from here.
        health_.stop_asked(started);
        emit_stop_report(StopReport::Stopping);
        return;
    case Kind::RenewPulse:
        renew_pulse(step, started);
        return;
    case Kind::StepRateUp:
        step_rate_up(step);
        return;
    case Kind::Park:
        if (park_.park(client_, step.parking).is(Answer::Interrupted))
            under_lock([&] { schedule_.interrupted(step); });
        return;
    case Kind::AbortPark:
        park_.abort(client_);
        return;
    case Kind::Idle:
    case Kind::Wait:
        return;
    }
}

void MountLink::send_stop(Clock::time_point started) {
    const MotionAxes moved = under_lock([&] { return schedule_.axes_to_confirm(); });
    const MountAnswer answer = client_.stop(moved);
    switch (answer.kind) {
    case Answer::Confirmed:
        emit_stop_report(under_lock([&] { return schedule_.stop_confirmed_by_mount(started); }));
        return;
    case Answer::Interrupted:
        return; // the link is ending
    default:
        emit_stop_report(
            under_lock([&] { return schedule_.stop_sent(answer.is(Answer::Delivered), started); }));
        return;
    }
}

HandRates MountLink::hand_rates_now() const {
    return client_.ready() ? hand_rates(client_.mount(), at_guide_pulses_) : HandRates();
}

bool MountLink::sends_guide_pulses() const {
    return at_guide_pulses_ && client_.ready() &&
           hand_rates(client_.mount(), true).has_guide_pulses;
}

void MountLink::set_guide_pulses(bool on) {
    // The choice is part of the snapshot, so a change has to be published; setting the same value
    // again stays silent.
    if (std::exchange(at_guide_pulses_, on) != on)
        publish();
}

void MountLink::send_move(Step& step, Clock::time_point started) {
    const MotionOptions options = motion_options();
    const bool live = client_.ready();
    const MountState& mount = client_.mount();
    // The pier side as the mount reports it when the move goes out: the hold keeps its
    // direction even where the move itself changes the side.
    const Motion sent =
        motion_to_send(step.motion, options, live ? mount.pier_side() : PierSide::Unknown);
    const QString text = motion_text(sent);
    const auto fail = [&](const QString& reason) {
        under_lock([&] { schedule_.move_failed(step); });
        emit move_failed(text, reason);
    };
    under_lock([&] { schedule_.move_sent_towards(step, sent); });
    if (live) {
        if (const QString refused = motion_refusal(mount); !refused.isEmpty())
            return fail(refused);
    }
    const bool pulses = live && sends_guide_pulses();
    if (!pulses)
        under_lock([&] { schedule_.motion_sent(direction_of(sent).axis); });
    const MountAnswer answer =
        pulses ? client_.guide_pulse(sent, options.guide_pulse) : client_.move(sent);
    bool acknowledged = false;
    bool unanswered = false;
    switch (answer.kind) {
    case Answer::Confirmed:
    case Answer::Delivered:
        acknowledged = true;
        if (pulses)
            under_lock(
                [&] { schedule_.pulse_sent(step, sent, renewal_interval(options), started); });
        break;
    case Answer::Refused: {
        // The driver's Alert on the axis: the mount did not take the move, and the axis
        // moves, or not, as before. Words alone at the limit tell less.
        const MotionAxis axis = direction_of(sent).axis;
        if (!pulses && client_.mount().axis_report(axis) == AxisReport::Alert)
            under_lock([&] { schedule_.motion_refused(axis); });
        return fail(answer.reason());
    }
    case Answer::NoAnswer:
        // It went out: the mount may move with it, so its limit holds whatever the tries
        // that follow find. Sent again, it is the same move.
        step.went_out = true;
        unanswered = true;
        break;
    case Answer::Interrupted:
        under_lock([&] { schedule_.interrupted(step); });
        return;
    default:
        break; // it did not reach the mount: tried again while it is the latest wish
    }
    const bool going_on =
        under_lock([&] { return schedule_.move_done(step, acknowledged, started); });
    // A move the mount confirmed on the session, not as guide pulses: its coordinates tell
    // whether it goes the way the user means.
    if (answer.is(Answer::Confirmed) && !pulses)
        direction_.move_confirmed(step.motion, sent, options, client_.mount(), started);
    if (acknowledged)
        emit direction_changed(text);
    else if (unanswered || (!going_on && step.went_out))
        emit move_unconfirmed(text);
    else if (!going_on)
        emit move_failed(text, QString());
}

void MountLink::renew_pulse(Step& step, Clock::time_point started) {
    const MotionOptions options = motion_options();
    const QString text = motion_text(step.motion);
    const auto fail = [&](const QString& reason) {
        // The last pulse ends by itself; the release still sends the stop.
        under_lock([&] { schedule_.move_failed(step); });
        emit move_failed(text, reason);
    };
    if (!sends_guide_pulses())
        return fail(QString());
    if (const QString refused = motion_refusal(client_.mount()); !refused.isEmpty())
        return fail(refused);
    const MountAnswer answer = client_.guide_pulse(step.motion, options.guide_pulse);
    switch (answer.kind) {
    case Answer::Confirmed:
        under_lock(
            [&] { schedule_.pulse_sent(step, step.motion, renewal_interval(options), started); });
        return;
    case Answer::NoAnswer:
        under_lock([&] { schedule_.move_unanswered(step); });
        emit move_unconfirmed(text);
        return;
    case Answer::Interrupted:
        // Not renewed: the stop that broke it off is the newer wish.
        under_lock([&] { schedule_.interrupted(step); });
        return;
    default:
        return fail(reason_of(answer));
    }
}

void MountLink::switch_tracking(Step& step) {
    const std::optional<bool> tracking =
        client_.ready() ? client_.mount().tracking() : std::nullopt;
    if (!tracking) {
        // Nothing tells what the mount does now, so nothing tells what the opposite is:
        // not sent.
        emit tracking_failed(false, QString());
        return;
    }
    if (client_.mount().parked() == true) {
        emit tracking_failed(*tracking, PARKED_TEXT);
        return;
    }
    // The opposite of what the mount does now, whoever set it.
    const bool wanted = !*tracking;
    const MountAnswer answer = client_.set_tracking(wanted);
    switch (answer.kind) {
    case Answer::Confirmed:
        emit tracking_changed(wanted);
        return;
    case Answer::Interrupted:
        under_lock([&] { schedule_.interrupted(step); });
        return;
    default:
        emit tracking_failed(*tracking, reason_of(answer));
        return;
    }
}

void MountLink::select_rate(Step& step) {
    const HandRates rates = hand_rates_now();
    const SlewRates& list = rates.list;
    if (list.empty()) {
        step.rate_steps.clear();
        // A live mount without rates has nothing to step through; without a session
        // nothing tells which rate is one step on: not sent.
        if (!client_.ready())
            emit slew_rate_failed(QStringLiteral("—"), QString());
        return;
    }
    if (step.rate_index < 0) {
        // From the rate the mount has now, whoever chose it; each step one rate on.
        int index = std::max(list.current, 0);
        for (const int rate_step : step.rate_steps)
            index = std::clamp(index + (rate_step > 0 ? 1 : -1), 0, list.names.size() - 1);
        step.rate_index = index;
        step.rate_steps.clear();
    }
    // The wheel stops at the cap while it holds.
    const int index = std::min(step.rate_index, rate_bound(rates));
    const QString label = list.labels.value(index);
    if (rates.is_guide_pulses(index)) {
        // Nothing for the mount to know: the pulses go out with each move.
        set_guide_pulses(true);
        emit slew_rate_changed(label);
        return;
    }
    // From the pulses to a rate the held move is pulses still, renewed as before.
    const bool move_again = step.move_again && !at_guide_pulses_;
    const MountAnswer answer = client_.set_slew_rate(rates.mount_index(index));
    switch (answer.kind) {
    case Answer::Confirmed:
        set_guide_pulses(false);
        emit slew_rate_changed(label);
        if (move_again)
            send_move_again(step);
        return;
    case Answer::Interrupted:
        under_lock([&] { schedule_.interrupted(step); });
        return;
    default:
        emit slew_rate_failed(label, reason_of(answer));
        return;
    }
}

void MountLink::check_mount_step(Step& step) {
    const MountCheckRequest& request = step.mount_check;
    // A new start goes from the mount's own rate.
    set_guide_pulses(false);
    if (client_.set_target({request.host, request.port, request.device_name})) {
        // Another server's link, of which nothing is known yet.
        health_.new_server();
        publish();
    }
    const std::optional<MountCheck> check = ::check_mount(client_, CHECK_LIMIT);
    if (!check)
        return under_lock([&] { schedule_.interrupted(step); });
    emit mount_checked(*check);
}

void MountLink::step_rate_up(Step& step) {
    const HandRates rates = hand_rates_now();
    const std::optional<int> up =
        acceleration_.step_up(step, rates, rate_bound(rates), at_guide_pulses_);
    if (!up)
        return;
    step.rate_index = *up;
    select_rate(step);
}

void MountLink::send_move_again(Step& step) {
    const QString text = motion_text(step.motion);
    if (!under_lock([&] { return schedule_.is_latest_wish(step); }))
        return; // the hold has ended: a newer wish alone may move the mount
    if (const QString refused = motion_refusal(client_.mount()); !refused.isEmpty()) {
        under_lock([&] { schedule_.move_failed(step); });
        emit move_failed(text, refused);
        return;
    }
    under_lock([&] { schedule_.motion_sent(direction_of(step.motion).axis); });
    const MountAnswer answer = client_.move_again(step.motion);
    switch (answer.kind) {
    case Answer::Confirmed:
    case Answer::Interrupted:
        // Broken off, nothing is owed, not even the rate's step: the stop that broke it off
        // is the newer wish.
        return;
    case Answer::Refused:
        // Its axis is off: the hold is over, and the release still sends the stop.
        under_lock([&] { schedule_.move_failed(step); });
        emit move_failed(text, answer.reason());
        return;
    default:
        // The off or the move may have reached the mount: the limit holds until the stop.
        under_lock([&] { schedule_.move_unanswered(step); });
        emit move_unconfirmed(text);
        return;
    }
}

int MountLink::rate_bound(const HandRates& rates) const {
    return fastest_rate_allowed(rates, health_.caps(motion_options()));
}

void MountLink::bring_rate_to_cap() {
    // One step down is enough: the selection stops at the cap.
    const HandRates rates = hand_rates_now();
    if (health_.poor() && rates.list.current > rate_bound(rates))
        under_lock([&] {
            schedule_.request_rate_step(-1);
            after_request_locked();
        });
}
