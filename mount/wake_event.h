#pragma once

// A descriptor that another thread can make readable at once, so that a worker waiting on
// its devices notices a stop request without waiting out its time-out.

class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // -1 if none could be made; the waits then fall back on their time-outs.
    int fd() const { return fd_; }
    // Stays readable from then on: the waiter is expected to end.
    void signal();

private:
    int fd_;
};
