#pragma once

// The one owner of the link to the mount: every command of the program goes through it and
// runs on its thread, in order, so that no caller ever waits on the network. It drives the
// mount through the INDI client (MountClient: the live session, which follows the mount's
// own state and carries the commands, and the stop's fallback beside it), and keeps the
// promise that every motion ends with a stop confirmed by the mount itself (LinkSchedule
// holds the rules), read back and aborted as needed, for as long as the program runs. Its
// signals tell what the mount really did.

#include "indi/mount_client.h"
#include "mount/acceleration_feature.h"
#include "mount/direction_feature.h"
#include "mount/focus_input_gate.h"
#include "mount/focus_requests.h"
#include "mount/hand_rates.h"
#include "mount/health_feature.h"
#include "mount/link_schedule.h"
#include "mount/lock_feature.h"
#include "mount/motion_options.h"
#include "mount/mount_check.h"
#include "mount/mount_requests.h"
#include "mount/mount_snapshot.h"
#include "mount/park_feature.h"
#include "mount/shown_change.h"
#include "platform/wake_event.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class MountLink : public QObject,
                  public MountRequests,
                  public FocusRequests,
                  public FocusInputGate {
    Q_OBJECT

public:
    using Clock = LinkSchedule::Clock;

    // How long the program goes on trying to confirm a stop after the user has asked it
    // to end, before it ends anyway.
    static constexpr std::chrono::milliseconds EXIT_STOP_LIMIT{3000};
    // How long a command other than the stop waits for the driver's answer on the session.
    static constexpr std::chrono::milliseconds COMMAND_ANSWER_LIMIT =
        MountClient::COMMAND_ANSWER_LIMIT;
    // How long a start waits for the mount's first definitions.
    static constexpr std::chrono::milliseconds CHECK_LIMIT{5000};

    explicit MountLink(QObject* parent = nullptr);
    // With the one-shot sender of the link's own choosing: how tests put a recording or
    // failing one in. The link owns it and uses it on its own thread only.
    explicit MountLink(std::unique_ptr<EkosMountProxy> proxy, QObject* parent = nullptr);
    // Stops the thread at once, breaking off what it does; see finish() for a last stop.
    ~MountLink() override;

    MountLink(const MountLink&) = delete;
    MountLink& operator=(const MountLink&) = delete;

    // Thread-safe; each returns at once.
    void move(Motion motion) override;
    void stop() override;
    void toggle_tracking() override;
    void step_slew_rate(int step) override;
    // Points the link at a server and mount, opens the session and checks that the mount
    // is there and can be moved; mount_checked() follows. Nothing that could move the mount
    // goes out before a stop that the server does not have yet; the check may.
    void check_mount(const QString& host, int port, const QString& device_name);
    void cancel_mount_check();
    // The user's choices for moves from now on; a held move's limit counts from its start.
    void set_motion_options(const MotionOptions& options);

    // For the program's end: asks for the stop if the mount may be moving and waits, at
    // most `limit`, until the mount confirms it; then stops the thread. True when no stop
    // is owed any more.
    bool finish(std::chrono::milliseconds limit = EXIT_STOP_LIMIT);
    // True while a stop is under way or not yet confirmed.
    bool stop_pending() const;

    // The session and the mount as they are now. Thread-safe.
    MountSnapshot snapshot() const;
    // The same, for the one who follows mount_changed(): once taken, the next change
    // emits it again.
    MountSnapshot take_snapshot();

    // The lock against bumps (InputLock holds its rule), for as long as the program runs.
    // Thread-safe; toggle_lock() returns at once. While it is on, move(), toggle_tracking()
    // and step_slew_rate() send nothing and report refused_while_locked(); stop() goes as
    // ever. Locking while the mount may be moving asks for the stop. The lock's reports come
    // at once, whatever the link's thread is waiting for: on the caller's thread, and for the
    // lock that comes by itself on a thread of the lock's own.
    void toggle_lock(Clock::time_point began) override;
    bool input_locked() const;

    // The focuser's stand-in, until the program links a focuser: every notch is refused as
    // "no focuser" (focus_step_failed), or as any request of the mouse while the lock is on
    // (refused_while_locked); focusing is told as it changes (focusing_changed). Thread-safe;
    // each returns at once and reports on the caller's thread.
    void focus_step(int step, Clock::time_point time) override;
    void set_focusing(bool on) override;
    // The lock's word on a notch for a linked focuser: admitted, or refused and told as any
    // request of the mouse while the lock is on (refused_while_locked).
    bool admit_focus_input() override;

    // Parking from the window, never from the mouse (ParkFeature). Thread-safe;
    // each returns at once. A park (`parking`) or an unpark waits for the driver's answer and
    // then for the mount's park to settle; abort_park() breaks off the way to or from the
    // park position, before anything queued, and is confirmed once the mount's park is no
    // longer under way.
    void park(bool parking);
    void abort_park();

signals:
    // The mount has the move (on the session: it moves; otherwise: the server has it).
    // Every text of a move names the direction sent, after the user's reversals.
    void direction_changed(const QString& text);
    // The move did not reach the mount (after its retries), with `reason` empty; or the
    // mount refused it, with the driver's words or ours.
    void move_failed(const QString& text, const QString& reason);
    // The move went out on the session and the mount did not answer it: it may be moving,
    // and the move's limit holds. Tries that follow report as usual.
    void move_unconfirmed(const QString& text);
    // A stop is under way; then either confirmed, or not yet (the link keeps trying).
    void stop_under_way();
    // The held move lasted longer than the limit of `seconds`: the link stops it; the stop's
    // own reports follow.
    void move_limit_reached(int seconds);
    void stop_unconfirmed();
    void stop_confirmed();
    // The mount has switched tracking as asked.
    void tracking_changed(bool is_tracking);
    // The mount kept its tracking, `was_tracking` as the link last knew it (false when it
    // knew none and sent nothing); `reason` holds the driver's words where it refused.
    void tracking_failed(bool was_tracking, const QString& reason);
    // The mount has taken the rate.
    void slew_rate_changed(const QString& label);
    void slew_rate_failed(const QString& label, const QString& reason);
    // The end of a check_mount().
    void mount_checked(const MountCheck& check);
    // The session or the mount changed: take_snapshot() tells how. Never more than one
    // waits, however fast the mount's reports come.
    void mount_changed();
    // The lock against bumps came on (by the gesture or by itself) or went off.
    void lock_changed(bool locked);
    // A press or the wheel asked for something while locked: nothing went out.
    void refused_while_locked();
    // Focusing began or ended: meanwhile the wheel's notches go to the focuser.
    void focusing_changed(bool on);
    // A notch did not reach the focuser; `reason` says why.
    void focus_step_failed(const QString& reason);

    // The driver took the park (`parking`) or the unpark and reports it under way (Busy).
    void park_under_way(bool parking);
    // The mount reports itself parked, or unparked, as asked.
    void park_done(bool parked);
    // The park or the unpark did not reach the mount (`reason` empty), or the mount refused
    // it or ended it otherwise, with the driver's words or ours.
    void park_failed(bool parking, const QString& reason);
    // The abort of a park: the mount reports the park no longer under way; or not (`reason`
    // empty when the abort did not reach the mount, or went out without its answer).
    void park_aborted();
    void park_abort_failed(const QString& reason);

    // The mount's coordinates show a move by hand going the other way than the user
    // means (DirectionCheck): once per move, with the server and mount it went to, and
    // fix_offered once two moves agree. The link changes no reversal itself.
    void direction_mismatch(const DirectionMismatch& mismatch);
    // A move by hand went the way the user means.
    void direction_as_asked();
    // The link turned poor (with its cause) or good again: once per change. The snapshot
    // has the same, kept up to date in between.
    void link_health_changed(const LinkHealthReport& health);

private:
    using Step = LinkSchedule::Step;
    // News of the requests, for the link's thread to take in the order it came: a stop's
    // report, with the time of its request, or the cap just chosen, which the link applies
    // at once rather than at the next change of rate.
    struct RequestNews {
        enum class Kind { StopReport, CapChosen };
        Kind kind;
        LinkSchedule::StopReport report;
        Clock::time_point at;
    };

    void run();
    // When the link's thread must wake at the latest, `step` being the schedule's Idle or
    // Wait: the one place where its deadlines meet, the schedule's (a stop's next try, a
    // queued step, the move's limit, a pulse's renewal, acceleration's next step, all in
    // Wait) and the client's (the session's ping and its answer, its reopening). A feature
    // with a timer of its own gives it here.
    Clock::time_point next_deadline(const Step& step) const;
    void run_step(Step& step);
    void send_stop(Clock::time_point started);
    void send_move(Step& step, Clock::time_point started);
    void renew_pulse(Step& step, Clock::time_point started);
    // Whether a move goes out as timed guide pulses: the "Guide pulses" step is chosen and
    // the mount takes them.
    bool sends_guide_pulses() const;
    void set_guide_pulses(bool on);
    // The rates the wheel steps through now: none without a live session.
    HandRates hand_rates_now() const;
    MotionOptions motion_options() const;
    // Speed that grows while held: one rate up, by select_rate(), unless the schedule's
    // hold has ended or there is nothing to step to.
    void step_rate_up(Step& step);
    // After a rate change during a held move: the move once more (its axis off, then on),
    // so that drivers that take the rate only at a move's start take the new one.
    void send_move_again(Step& step);
    void switch_tracking(Step& step);
    void select_rate(Step& step);
    // Points the link at the request's server and mount, and checks them (check_mount).
    void check_mount_step(Step& step);
    // With the mutex held: a stop's report from a request, for the link's thread.
    void report_stop_locked(LinkSchedule::StopReport report);
    void take_news(const RequestNews& news);
    void emit_stop_report(LinkSchedule::StopReport report);
    // Runs `apply` with the mutex held: how a step's outcome reaches the schedule.
    template <typename Apply> auto under_lock(Apply&& apply) {
        std::lock_guard<std::mutex> lock(mutex_);
        return apply();
    }
    // With the mutex held: after a request, breaks off the running step if it must yield.
    void after_request_locked();
    // A session update, on the link's thread: the features that follow the session, and
    // the snapshot.
    void session_changed(unsigned changes);
    // The snapshot anew, after `changes` (the session's bits; any other call announces),
    // on the link's thread, without the mutex. Announced only where the window would show
    // it otherwise (ShownChange).
    static constexpr unsigned EVERYTHING = ~0u;
    void publish(unsigned changes = EVERYTHING);
    LinkStatus link_status() const;
    // A request of `kind`, given to the schedule by `request` with the mutex held, unless
    // the lock keeps it from the mount: then it is refused, and the refusal told at once on
    // the caller's thread.
    void request_unless_locked(LockFeature::Request kind, const std::function<void()>& request);

    // The one bound on every rate the link selects, the wheel's or its own, as an index of
    // `rates`: no faster than the centering rate while the cap holds (rate_cap.h).
    int rate_bound(const HandRates& rates) const;
    // While the cap holds, a rate above it comes down to it.
    void bring_rate_to_cap();

    // The INDI client of the mount; the link's thread alone uses it, but for its interrupt.
    MountClient client_;
    // Made readable by every request, so that the link's idle wait on the session ends.
    WakeEvent requests_;

    mutable std::mutex mutex_;
    std::condition_variable settled_;
    LinkSchedule schedule_;
    MotionOptions options_;
    std::optional<Step> running_;
    // The session is being opened again. Not a Step: the schedule never orders it (the link
    // opens the session when nothing of the schedule's is due), and any request breaks it
    // off, which running_'s rules (should_interrupt) do not say of any step.
    bool reopening_session_ = false;
    // Under the mutex.
    std::vector<RequestNews> news_;
    bool quit_ = false;
    MountSnapshot snapshot_;
    bool snapshot_announced_ = false;
    ShownChange shown_;
    // The link's thread only: the user has stepped to "Guide pulses".
    bool at_guide_pulses_ = false;

    // The link's features, each in a room of its own, called at a few fixed points: a
    // request, a step and its outcome, a session update, the link's next deadline.
    LockFeature lock_;
    DirectionFeature direction_;
    HealthFeature health_;
    AccelerationFeature acceleration_;
    ParkFeature park_;

    std::thread thread_;
};
