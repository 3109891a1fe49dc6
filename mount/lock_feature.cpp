/*
 * Collects the lock's news under the link's mutex and tells it with that mutex released. Requests
 * and the lock's own thread append to one list, and report() empties it from either side. A caller
 * that holds the mutex for admit() or toggle() therefore lets go of it before report().
 */
#include "mount/lock_feature.h"

#include <utility>

// The thread is the last member declared, so everything run() uses is built before it starts.
LockFeature::LockFeature(std::mutex& link_mutex, Reports reports)
    : mutex_(link_mutex)
    , reports_(std::move(reports))
    , thread_([this] { run(); }) {}

LockFeature::~LockFeature() {
    stop_thread();
}

bool LockFeature::admit(Request request, TimePoint now) {
    const bool admitted = request == Request::Move ? lock_.admit_move(now) : lock_.admit(now);
    if (!admitted)
        news_.push_back(News::Refused);
    return admitted;
}

void LockFeature::stopped(TimePoint now) {
    lock_.stopped(now);
    // The held move has ended: the lock may come by itself again.
    wake_.notify_all();
}

bool LockFeature::toggle(TimePoint now, TimePoint began) {
    const bool locked = lock_.toggle(now, began);
    news_.push_back(locked ? News::Locked : News::Unlocked);
    // Unlocked, it may come by itself again.
    wake_.notify_all();
    return locked;
}

void LockFeature::set_auto_lock_after(std::chrono::milliseconds after, TimePoint now) {
    lock_.set_auto_lock_after(after, now);
    wake_.notify_all();
}

void LockFeature::report() {
    // Held through the callbacks too, so a callback must not call report() again: this mutex is
    // not recursive.
    std::lock_guard<std::mutex> reporting(reporting_);
    std::vector<News> news;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        news = std::exchange(news_, {});
    }
    for (const News item : news) {
        if (item == News::Refused)
            reports_.refused();
        else
            reports_.changed(item == News::Locked);
    }
}

void LockFeature::stop_thread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that run() cannot miss the wake between its test of the flag and
        // its wait.
        quit_ = true;
        wake_.notify_all();
    }
    // Joinable once only: a second call finds nothing more to stop.
    if (thread_.joinable())
        thread_.join();
}

void LockFeature::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (lock_.lock_if_due(Clock::now()))
            news_.push_back(News::Locked);
        if (!news_.empty()) {
            // report() locks this mutex itself; the loop then starts over, since a stop or a new
            // due time may have come meanwhile.
            lock.unlock();
            report();
            lock.lock();
            continue;
        }
        if (const std::optional<TimePoint> due = lock_.auto_lock_due())
            wake_.wait_until(lock, *due);
        else
            wake_.wait(lock);
    }
}
