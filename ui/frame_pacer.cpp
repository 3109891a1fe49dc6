/*
 * Draws a change at once when a frame has passed since the last draw, and otherwise leaves it to
 * one single-shot timer.
 */
#include "ui/frame_pacer.h"

FramePacer::FramePacer(std::function<void()> draw, std::function<Clock::time_point()> clock)
    : draw_(std::move(draw))
    , clock_(std::move(clock)) {
    owed_.setSingleShot(true);
    QObject::connect(&owed_, &QTimer::timeout, [this] {
        drawn();
        draw_();
    });
}

void FramePacer::changed() {
    if (owed_.isActive())
        return; // drawn at the frame's end with what is owed already
    const Clock::time_point now = clock_();
    if (!last_drawn_ || now - *last_drawn_ >= FRAME) {
        drawn();
        draw_();
        return;
    }
    // Rounded up, so that the wait is not shorter than the frame's rest: a change 5.4 ms after a
    // draw waits 11 ms.
    owed_.start(std::chrono::ceil<std::chrono::milliseconds>(*last_drawn_ + FRAME - now));
}

void FramePacer::drawn() {
    last_drawn_ = clock_();
    owed_.stop();
}
