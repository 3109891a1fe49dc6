#pragma once

// The lock against bumps as a feature of the link (InputLock holds its rule): the link asks
// it at each request whether the request may go on, and tells it of each stop and each new
// choice; it keeps the lock's news and tells it at once, on the thread that made it, never
// on the link's, which may be waiting on the network: the caller's for the gesture and a
// refusal, a thread of the lock's own for the lock that comes by itself. Its state is
// guarded by the link's mutex, so that a request is admitted and queued in one step.

#include "mount/input_lock.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class LockFeature {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // How the lock's news is told: the lock on or off, and a request refused while locked.
    struct Reports {
        std::function<void(bool locked)> changed;
        std::function<void()> refused;
    };

    // Starts the lock's thread, which takes `link_mutex` to look at the lock.
    LockFeature(std::mutex& link_mutex, Reports reports);
    // Stops the lock's thread; called without the link's mutex.
    ~LockFeature();
    LockFeature(const LockFeature&) = delete;
    LockFeature& operator=(const LockFeature&) = delete;

    // With the link's mutex held. A request from the mouse: false while locked, when it must
    // not go out; the refusal is then news. A move admitted is held until a stop.
    enum class Request { Move, Other };
    bool admit(Request request, TimePoint now);
    // A stop, which goes whatever the lock: the held move has ended.
    void stopped(TimePoint now);
    // The user's gesture, begun at `began` (InputLock::toggle); true when the lock is on.
    bool toggle(TimePoint now, TimePoint began);
    void set_auto_lock_after(std::chrono::milliseconds after, TimePoint now);
    bool locked() const { return lock_.locked(); }

    // Without the link's mutex: tells the news that waits, in order, on the calling thread.
    void report();
    // Without the link's mutex: stops the lock's thread, once.
    void stop_thread();

private:
    enum class News { Locked, Unlocked, Refused };
    void run();

    std::mutex& mutex_;
    const Reports reports_;
    InputLock lock_{Clock::now()};
    std::vector<News> news_;
    // Wakes the lock's thread wherever the lock may come sooner (a stop, an unlock, a new
    // choice), not at every request.
    std::condition_variable wake_;
    bool quit_ = false;
    // Held while the news is taken and told, so that news told on two threads keeps its
    // order. Taken before the link's mutex, never while it is held.
    std::mutex reporting_;
    std::thread thread_;
};
