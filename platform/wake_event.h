#pragma once

// A descriptor that another thread can make readable at once, so that a thread waiting on
// its devices or sockets notices a request without waiting out its time-out.

class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // -1 if none could be made; the waits then fall back on their time-outs.
    int fd() const { return fd_; }
    // Stays readable from then on, for every wait, until clear().
    void signal();
    // Unreadable again, for a waiter that goes on after it was woken.
    void clear();

private:
    int fd_;
};
