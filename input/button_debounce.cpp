/*
 * Runs one button through a small state machine: press() and release() choose the next state and
 * start its timer, and expire() or flush() ends the wait through settle(), which hands out what
 * was held back. press() and release() do not look at timer_ themselves, so the owner calls
 * expire() with the event's time first. Otherwise a release 40 ms after a press would still count
 * as bounce.
 */
#include "input/button_debounce.h"

std::optional<ButtonDebounce::Change> ButtonDebounce::press(TimePoint time) {
    switch (state_) {
    case State::Up:
        state_ = State::DownWaiting;
        timer_ = time + BOUNCE_TIME;
        changed_ = time;
        return Change{true, time};
    case State::UpDelaying:
        // The release was bounce: the press it interrupted goes on.
        state_ = State::DownWaiting;
        timer_ = time + BOUNCE_TIME;
        return std::nullopt;
    case State::UpDelayingSpurious:
        // No timer and no change: the owner never heard of the release, so to it the button stayed
        // down.
        state_ = State::Down; // the contact came back: still the same press
        return std::nullopt;
    case State::UpWaiting:
        state_ = State::DownDelaying;
        timer_ = time + BOUNCE_TIME;
        // Kept so that the press, if it proves real, goes out with the time it happened, not the
        // time the wait ended.
        changed_ = time;
        return std::nullopt;
    case State::Down:
    case State::DownWaiting:
    case State::DownDelaying:
        return std::nullopt; // already down
    }
    return std::nullopt;
}

std::optional<ButtonDebounce::Change> ButtonDebounce::release(TimePoint time) {
    switch (state_) {
    case State::Up:
        // The state stays Up, so repeated releases each go out.
        return Change{false, time};
    case State::DownWaiting:
        state_ = State::UpDelaying;
        timer_ = time + BOUNCE_TIME;
        changed_ = time;
        return std::nullopt;
    case State::Down:
        state_ = State::UpDelayingSpurious;
        timer_ = time + RELEASE_HOLD;
        changed_ = time;
        return std::nullopt;
    case State::DownDelaying:
        // The held-back press was bounce of the release that went out.
        state_ = State::UpWaiting;
        timer_ = time + BOUNCE_TIME;
        return std::nullopt;
    case State::UpDelaying:
    case State::UpDelayingSpurious:
    case State::UpWaiting:
        return std::nullopt; // already up, or its release on the way
    }
    return std::nullopt;
}

std::optional<ButtonDebounce::Change> ButtonDebounce::expire(TimePoint now) {
    if (now < timer_)
        return std::nullopt;
    // A press within BOUNCE_TIME of the release is still its bounce.
    timer_ = changed_ + BOUNCE_TIME;
    return settle(State::UpWaiting);
}

std::optional<ButtonDebounce::Change> ButtonDebounce::flush() {
    // Goes straight to Up, with no bounce wait after the release, so the next press goes out at
    // once.
    return settle(State::Up);
}

std::optional<ButtonDebounce::Change> ButtonDebounce::settle(State after_held_release) {
    switch (state_) {
    case State::Up:
    case State::Down:
        return std::nullopt;
    case State::DownWaiting:
        state_ = State::Down;
        return std::nullopt;
    case State::UpWaiting:
        state_ = State::Up;
        return std::nullopt;
    case State::UpDelaying:
        state_ = State::Up;
        return Change{false, changed_};
    case State::UpDelayingSpurious:
        state_ = after_held_release;
        return Change{false, changed_};
    case State::DownDelaying:
        state_ = State::Down;
        return Change{true, changed_};
    }
    return std::nullopt;
}

std::optional<ButtonDebounce::TimePoint> ButtonDebounce::deadline() const {
    switch (state_) {
    case State::UpDelaying:
    case State::UpDelayingSpurious:
    case State::DownDelaying:
        return timer_;
    // DownWaiting and UpWaiting have a timer too, but it ends without a change to send, so the
    // owner need not wake for it.
    default:
        return std::nullopt;
    }
}
