#pragma once

// One mount on one INDI server, as the program drives it: the INDI client's one face, in
// the manner of INDI's BaseClient or KStars' ISD::Mount. It keeps the live session, which
// follows the mount's state, sends each command on it and waits for the driver's answer;
// when the session does not confirm a stop in time it runs the stop's fallback (the
// connections of EkosMountProxy's own) beside it and keeps reading the session for the
// mount's word. Every command answers with one MountAnswer, the driver's words in it. It
// knows no schedule and no signal: its owner calls it on one thread, and only interrupt()
// and end() come from others.

#include "indi/ekos_mount_proxy.h"
#include "indi/indi_session.h"
#include "indi/motion.h"
#include "indi/mount_answer.h"
#include "platform/wake_event.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class MountClient {
public:
    using Clock = std::chrono::steady_clock;

    // How long a command other than the stop waits for the driver's answer on the session.
    static constexpr std::chrono::milliseconds COMMAND_ANSWER_LIMIT{2000};

    // With the one-shot sender of the owner's choosing: how tests put a recording or failing
    // one in.
    explicit MountClient(std::unique_ptr<EkosMountProxy> proxy);
    MountClient(const MountClient&) = delete;
    MountClient& operator=(const MountClient&) = delete;

    // Where the commands go, on the session and the fallback alike. True when the session's
    // target changed: nothing is known of the new one yet.
    bool set_target(const IndiEndpoint& target);
    QString device_name() const { return proxy_->device_name(); }

    // The session as it stands: its phase, its errors, its round trip.
    const IndiSession& session() const { return session_; }
    const MountState& mount() const { return session_.mount(); }
    // The session follows the mount.
    bool ready() const { return session_.phase() == IndiSession::Phase::Ready; }
    // Called after each of the session's messages or changes of phase, with the changes
    // (IndiSession::on_changed).
    void on_changed(std::function<void(unsigned changes)> changed);

    // The session is down and may be opened again now.
    bool reopen_due(Clock::time_point now) const;
    SocketResult open(std::optional<Clock::time_point> yield_at = std::nullopt);
    // When the client must next be followed: the session's own deadlines, and its reopening.
    std::optional<Clock::time_point> next_deadline() const;
    // The idle wait: follows the session until `wake_fd` is readable or `deadline` passes.
    void follow(Clock::time_point deadline, int wake_fd);
    MountAnswer wait_until(const std::function<bool()>& done, Clock::time_point deadline);
    // The server's devices, on a connection of its own.
    EkosMountProxy::DeviceList list_devices() { return proxy_->list_devices(); }

    // Commands on the session, each waiting COMMAND_ANSWER_LIMIT at most for the driver's
    // answer: Confirmed, Refused, NoAnswer (the session is then reset: a driver that does not
    // answer leaves its state in doubt, and a new session reads it anew), Failed when the
    // session fails meanwhile, or Interrupted. A move without a session goes on a connection
    // of its own: Delivered, Failed or Interrupted.
    MountAnswer move(Motion motion);
    MountAnswer guide_pulse(Motion motion, std::chrono::milliseconds length);
    // The axis of `motion` off and then `motion` once more, for a rate to take.
    MountAnswer move_again(Motion motion);
    MountAnswer set_tracking(bool on);
    // The mount's own rate at `index` of its list.
    MountAnswer set_slew_rate(int index);
    // TELESCOPE_PARK to the park position (`parking`) or out of it: Confirmed once the
    // driver took it, under way (Busy) or done.
    MountAnswer park(bool parking);

    // The stop of both axes, of which those in `moved` may have been moving, and the
    // driver's abort: on the session within the stop's bound (Confirmed); past it, or
    // without a session, on connections of their own, which a confirmation on the session
    // breaks off: Delivered when the server has them, Failed, or Interrupted.
    MountAnswer stop(MotionAxes moved);
    MountAnswer abort();
    // The read-back of the motion, on its own connection and beside it on the session:
    // Confirmed when both axes stopped, Moving, GuidePulse, Refused, NoAnswer or Interrupted.
    MountAnswer read_motion(MotionAxes moved);

    // From any thread: breaks off what the client does, through every wait of its sockets,
    // until clear_interrupt().
    void interrupt();
    // From the owner's thread, before it goes on; no longer once end() has been called.
    void clear_interrupt();
    // From any thread: breaks off everything for good.
    void end();

private:
    using Fallback = MountAnswer (EkosMountProxy::*)();

    // A command on the session within COMMAND_ANSWER_LIMIT; no answer resets the session,
    // the reason naming `what`.
    MountAnswer command(const QString& xml, CommandCheck check, const char* what);
    // The one way a motion is ended, for the stop and the abort alike.
    MountAnswer end_motion(const QString& xml, CommandCheck check, Fallback fallback,
                           const char* what);
    // Runs `job` (connections of the stop's own) on a helper thread while this thread reads
    // the session for `check` (sent at `sent_at`, if just sent). True when the session
    // confirmed first: the job is broken off then.
    bool confirmed_beside_session(CommandCheck& check, std::optional<Clock::time_point> sent_at,
                                  const std::function<void()>& job);
    // Whether the mount takes timed guide pulses, by the last session that knew it: the
    // read-back of a stop then waits for a pulse's end too.
    bool mount_guides();

    WakeEvent interrupt_;
    std::mutex interrupt_mutex_;
    bool ended_ = false; // under interrupt_mutex_
    const std::unique_ptr<EkosMountProxy> proxy_;
    IndiSession session_;
    bool mount_guides_ = false;
};
