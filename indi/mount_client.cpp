#include "indi/mount_client.h"

#include "indi/command_check.h"
#include "indi/indi_commands.h"
#include "platform/diagnostics.h"

#include <algorithm>
#include <thread>

namespace {

using Kind = MountAnswer::Kind;

} // namespace

MountClient::MountClient(std::unique_ptr<EkosMountProxy> proxy)
    : proxy_(std::move(proxy))
    , session_(interrupt_.fd()) {
    // Without the descriptor a stop waits for the step under way instead of breaking it off.
    proxy_->set_interrupt_fd(interrupt_.fd());
}

bool MountClient::set_target(const IndiEndpoint& target) {
    proxy_->set_endpoint(target.host, target.port, target.device);
    return session_.set_target(target);
}

void MountClient::on_changed(std::function<void(unsigned changes)> changed) {
    session_.on_changed = std::move(changed);
}

bool MountClient::reopen_due(Clock::time_point now) const {
    return session_.target() && session_.phase() == IndiSession::Phase::Down &&
           now >= session_.reconnect_due();
}

SocketResult MountClient::open(std::optional<Clock::time_point> yield_at) {
    return session_.open(yield_at);
}

std::optional<MountClient::Clock::time_point> MountClient::next_deadline() const {
    std::optional<Clock::time_point> due = session_.next_deadline();
    if (session_.target() && session_.phase() == IndiSession::Phase::Down)
        due = std::min(due.value_or(Clock::time_point::max()), session_.reconnect_due());
    return due;
}

void MountClient::follow(Clock::time_point deadline, int wake_fd) {
    session_.follow(deadline, wake_fd);
}

MountAnswer MountClient::wait_until(const std::function<bool()>& done, Clock::time_point deadline) {
    return session_.wait_until(done, deadline);
}

MountAnswer MountClient::command(const QString& xml, CommandCheck check, const char* what) {
    const MountAnswer answer = session_.command(xml.toUtf8(), check, COMMAND_ANSWER_LIMIT);
    // A driver that does not answer leaves its state in doubt: a new session reads it anew.
    if (answer.is(Kind::NoAnswer))
        session_.reset(QStringLiteral("no answer to %1 within %2 ms")
                           .arg(QLatin1String(what))
                           .arg(COMMAND_ANSWER_LIMIT.count()));
    return answer;
}

MountAnswer MountClient::move(Motion motion) {
    if (!ready())
        return proxy_->move(motion);
    mount_guides();
    return command(indi_commands::move_xml(device_name(), motion), CommandCheck::move(motion),
                   "a move");
}

MountAnswer MountClient::guide_pulse(Motion motion, std::chrono::milliseconds length) {
    mount_guides();
    return command(indi_commands::guide_pulse_xml(device_name(), motion, int(length.count())),
                   CommandCheck::guide_pulse(motion), "a guide pulse");
}

MountAnswer MountClient::move_again(Motion motion) {
    return command(indi_commands::move_again_xml(device_name(), motion),
                   CommandCheck::move_again(motion), "a move sent again");
}

MountAnswer MountClient::set_tracking(bool on) {
    return command(indi_commands::tracking_xml(device_name(), on), CommandCheck::tracking(on),
                   "a tracking change");
}

MountAnswer MountClient::set_slew_rate(int index) {
    const QStringList names = mount().slew_rates().names;
    return command(indi_commands::slew_rate_xml(device_name(), names, index),
                   CommandCheck::slew_rate(names.at(index)), "a slew rate change");
}

MountAnswer MountClient::stop(MotionAxes moved) {
    session_.expect_axes_off();
    // Both halves at once, north-south first in the stream; the driver's own Off for both
    // axes confirms it.
    return end_motion(indi_commands::stop_xml(device_name()), CommandCheck::stop(moved),
                      &EkosMountProxy::stop, "stop");
}

MountAnswer MountClient::park(bool parking) {
    return command(indi_commands::park_xml(device_name(), parking), CommandCheck::park(parking),
                   parking ? "a park" : "an unpark");
}

MountAnswer MountClient::abort() {
    return end_motion(indi_commands::abort_xml(device_name()), CommandCheck::abort(),
                      &EkosMountProxy::abort_motion, "abort");
}

MountAnswer MountClient::end_motion(const QString& xml, CommandCheck check, Fallback fallback,
                                    const char* what) {
    if (ready()) {
        const auto sent_at = Clock::now();
        const MountAnswer answer = session_.command(xml.toUtf8(), check, session_.stop_limit());
        switch (answer.kind) {
        case Kind::Confirmed:
        case Kind::Interrupted: // the owner is ending
            return answer;
        case Kind::NoAnswer: {
            // Slower than a stop may wait, which on a lossy link is a lost segment more
            // often than a dead session: the session keeps its place and its chance, and
            // is reset only when it shows itself dead.
            session_.ask_for_sign_of_life();
            MountAnswer delivered;
            // Bound before the lambda: GCC's -O1 takes a member pointer called inside one
            // for a value that may be unset.
            const std::function<MountAnswer()> send_fallback = std::bind(fallback, proxy_.get());
            if (confirmed_beside_session(check, sent_at, [&] { delivered = send_fallback(); }))
                return Kind::Confirmed;
            return delivered;
        }
        case Kind::Refused:
            print_line(QStringLiteral("The mount refused the %1: ").arg(QLatin1String(what)) +
                       answer.reason());
            break;
        default:
            break;
        }
    }
    return ((*proxy_).*fallback)();
}

bool MountClient::confirmed_beside_session(CommandCheck& check,
                                           std::optional<Clock::time_point> sent_at,
                                           const std::function<void()>& job) {
    // The job blocks on its connections, so it gets a helper thread for as long as it runs,
    // while this thread goes on reading the session for the mount's answer. The call still
    // ends only when both are done, so that its owner hears one outcome.
    WakeEvent job_done;
    std::thread helper([&] {
        job();
        job_done.signal();
    });
    const bool confirmed =
        session_.await_answer(check, sent_at, Clock::time_point::max(), job_done.fd())
            .is(Kind::Confirmed);
    if (confirmed)
        interrupt_.signal(); // the mount has answered: the job's connections are not needed
    helper.join();
    if (confirmed)
        clear_interrupt();
    return confirmed;
}

MountAnswer MountClient::read_motion(MotionAxes moved) {
    // Taken here: the read-back may run beside the session, on a thread of its own.
    const bool guides = mount_guides();
    MountAnswer state = Kind::NoAnswer;
    const auto read_back = [&] {
        state = proxy_->read_motion_state(moved, guides);
    };
    if (!ready()) {
        read_back();
        return state;
    }
    // The driver's Off for both axes on the session, should it come first, tells the same.
    CommandCheck check = CommandCheck::stop(moved);
    if (confirmed_beside_session(check, std::nullopt, read_back))
        return Kind::Confirmed;
    return state;
}

bool MountClient::mount_guides() {
    if (mount().present())
        mount_guides_ = mount().offers_timed_guide();
    return mount_guides_;
}

void MountClient::interrupt() {
    interrupt_.signal();
}

void MountClient::clear_interrupt() {
    // Once ended, every wait is to be broken off for good.
    std::lock_guard<std::mutex> lock(interrupt_mutex_);
    if (!ended_)
        interrupt_.clear();
}

void MountClient::end() {
    std::lock_guard<std::mutex> lock(interrupt_mutex_);
    ended_ = true;
    interrupt_.signal();
}
