#include "mount/mount_link.h"

#include "mount/ekos_mount_proxy.h"

namespace {

using Kind = LinkSchedule::Step::Kind;
using StopReport = LinkSchedule::StopReport;

LinkSchedule::MotionReading reading_of(EkosMountProxy::MotionState state) {
    switch (state) {
    case EkosMountProxy::MotionState::Stopped:
        return LinkSchedule::MotionReading::Stopped;
    case EkosMountProxy::MotionState::Moving:
        return LinkSchedule::MotionReading::Moving;
    case EkosMountProxy::MotionState::NoAnswer:
        break;
    }
    return LinkSchedule::MotionReading::NoAnswer;
}

} // namespace

MountLink::MountLink(EkosMountProxy& proxy, QObject* parent)
    : QObject(parent)
    , proxy_(proxy) {
    // Without the descriptor a stop waits for the step under way instead of breaking it off.
    proxy_.set_interrupt_fd(interrupt_.fd());
    thread_ = std::thread([this] { run(); });
}

MountLink::~MountLink() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        interrupt_.signal();
        wake_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
    proxy_.set_interrupt_fd(-1);
}

void MountLink::move(Motion motion) {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_.request_move(motion);
    after_request_locked();
}

void MountLink::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    const StopReport report = schedule_.request_stop();
    if (report != StopReport::Nothing)
        request_reports_.push_back(report);
    after_request_locked();
}

void MountLink::toggle_tracking() {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_.request_toggle_tracking();
    after_request_locked();
}

void MountLink::step_slew_rate(int step) {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_.request_rate_step(step);
    after_request_locked();
}

void MountLink::discover(const QString& host, int port, const QString& device_name) {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_.request_discovery({host, port, device_name});
    after_request_locked();
}

void MountLink::cancel_discovery() {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_.cancel_discovery();
    after_request_locked();
}

bool MountLink::stop_pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return schedule_.stop_phase() != LinkSchedule::StopPhase::None;
}

bool MountLink::finish(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::unique_lock<std::mutex> lock(mutex_);
    if (schedule_.stop_phase() == LinkSchedule::StopPhase::None && schedule_.moved_unconfirmed()) {
        const StopReport report = schedule_.request_stop();
        if (report != StopReport::Nothing)
            request_reports_.push_back(report);
        after_request_locked();
    }
    const bool settled = settled_.wait_until(
        lock, deadline, [this] { return schedule_.stop_phase() == LinkSchedule::StopPhase::None; });
    quit_ = true;
    interrupt_.signal();
    wake_.notify_all();
    lock.unlock();
    // Joinable once only: the destructor, or a second call, finds nothing more to stop.
    if (thread_.joinable())
        thread_.join();
    return settled;
}

void MountLink::after_request_locked() {
    if (running_ && schedule_.should_interrupt(*running_))
        interrupt_.signal();
    wake_.notify_all();
}

void MountLink::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (!request_reports_.empty()) {
            const std::vector<StopReport> reports = std::exchange(request_reports_, {});
            lock.unlock();
            for (const StopReport report : reports)
                this->report(report);
            lock.lock();
            continue;
        }
        Step step = schedule_.next(Clock::now());
        if (step.kind == Kind::Idle || step.kind == Kind::Wait) {
            settled_.notify_all();
            if (step.kind == Kind::Idle)
                wake_.wait(lock);
            else
                wake_.wait_until(lock, step.not_before);
            continue;
        }
        // Cleared while the lock is held: a request from now on sees this step as running.
        interrupt_.clear();
        running_ = step;
        lock.unlock();
        run_step(step);
        lock.lock();
        running_.reset();
        settled_.notify_all();
    }
    settled_.notify_all();
}

void MountLink::report(StopReport report) {
    switch (report) {
    case StopReport::Stopping:
        emit stop_under_way();
        break;
    case StopReport::Unconfirmed:
        emit stop_unconfirmed();
        break;
    case StopReport::Confirmed:
        emit stop_confirmed();
        break;
    case StopReport::Nothing:
        break;
    }
}

// Runs one step on the link's thread, without the lock, then settles its outcome.
void MountLink::run_step(Step& step) {
    const auto started = Clock::now();
    const auto settle = [this](auto&& apply) {
        std::lock_guard<std::mutex> lock(mutex_);
        return apply();
    };

    switch (step.kind) {
    case Kind::SendStop: {
        const bool acknowledged = proxy_.stop();
        report(settle([&] { return schedule_.stop_sent(acknowledged, started); }));
        return;
    }
    case Kind::ReadMotion: {
        const auto reading = reading_of(proxy_.read_motion_state());
        report(settle([&] { return schedule_.motion_read(reading, started); }));
        return;
    }
    case Kind::AbortMotion: {
        const bool acknowledged = proxy_.abort_motion();
        report(settle([&] { return schedule_.abort_sent(acknowledged, started); }));
        return;
    }
    case Kind::Move: {
        const bool acknowledged = proxy_.move(step.motion);
        if (!acknowledged && proxy_.interrupted()) {
            settle([&] { schedule_.interrupted(step); });
            return;
        }
        const bool going_on =
            settle([&] { return schedule_.move_done(step, acknowledged, started); });
        if (acknowledged)
            emit direction_changed(motion_text(step.motion));
        else if (!going_on)
            emit move_failed(motion_text(step.motion));
        return;
    }
    case Kind::ToggleTracking: {
        const bool was_tracking = proxy_.tracking_active;
        const std::optional<bool> tracking = proxy_.toggle_tracking();
        if (tracking)
            emit tracking_changed(*tracking);
        else if (proxy_.interrupted())
            settle([&] { schedule_.interrupted(step); });
        else
            emit tracking_failed(was_tracking);
        return;
    }
    case Kind::SelectRate: {
        for (const int rate_step : step.rate_steps) {
            const int step_by = rate_step > 0 ? 1 : -1;
            if (const auto label = proxy_.select_slew_rate(proxy_.current_rate_idx + step_by))
                step.rate_labels << *label;
        }
        step.rate_steps.clear();
        if (step.rate_labels.isEmpty())
            return; // no rate list: nothing to select
        if (proxy_.send_slew_rate()) {
            for (const QString& label : step.rate_labels)
                emit slew_rate_changed(label);
        } else if (proxy_.interrupted()) {
            settle([&] { schedule_.interrupted(step); });
        } else {
            emit slew_rate_failed(step.rate_labels.last());
        }
        return;
    }
    case Kind::Discover: {
        proxy_.indi_host = step.discovery.host;
        proxy_.indi_port = step.discovery.port;
        proxy_.device_name = step.discovery.device_name;
        proxy_.fetch_slew_rates();
        if (proxy_.interrupted()) {
            settle([&] { schedule_.interrupted(step); });
            return;
        }
        emit slew_rates_ready(proxy_.slew_rates.value(proxy_.current_rate_idx));
        return;
    }
    case Kind::Idle:
    case Kind::Wait:
        return;
    }
}
