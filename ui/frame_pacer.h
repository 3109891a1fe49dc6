#pragma once

// When the window draws the mount's reports: at most once a frame. The first change after
// a quiet frame is drawn at once, so that a lone report costs no wait and no timer; what
// comes within the frame after a draw is drawn once, together, at the frame's end.

#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    // A frame of a 60 Hz screen: what comes faster, the eye does not see apart.
    static constexpr std::chrono::milliseconds FRAME{16};

    explicit FramePacer(std::function<void()> draw,
                        std::function<Clock::time_point()> clock = Clock::now);

    // Something changed: drawn now, or with whatever follows it at the frame's end.
    void changed();
    // The window has drawn, whatever made it draw: what was owed is drawn with it.
    void drawn();

private:
    const std::function<void()> draw_;
    const std::function<Clock::time_point()> clock_;
    std::optional<Clock::time_point> last_drawn_;
    QTimer owed_;
};
