#pragma once

// The rules that turn the dedicated mouse's buttons and wheel into mount commands, apart
// from any device so they can run on made-up events and a made-up clock.

#include "input/monotonic_clock.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class EkosMountProxy;

class GestureMapper : public QObject {
    Q_OBJECT

public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds DOUBLE_CLICK_TIMEOUT{350};

    explicit GestureMapper(EkosMountProxy& proxy, MonotonicClock clock = steady_now,
                           QObject* parent = nullptr);

    // One input event (the kernel's type, code and value). Wheel steps only select the
    // rate; the selection is sent by the next other command or by flush().
    void handle_event(int type, int code, int value);
    // Sends the rate chosen by wheel steps not yet sent, then reports each step. Called
    // once the events read together have been handled, so that a fast spin costs one
    // connection instead of one per step and cannot crowd out the stop that follows.
    void flush();

    // No release seen yet counts as long ago: the first press is always a plain press.
    std::optional<TimePoint> last_left_release;
    std::optional<TimePoint> last_right_release;

signals:
    void direction_changed(const QString& text);
    void slew_rate_changed(const QString& label);
    void tracking_changed(bool is_tracking);

private:
    bool is_quick_press(const std::optional<TimePoint>& last_release, TimePoint now) const;
    void step_slew_rate(int value);
    void release(std::optional<TimePoint>* last_release, TimePoint now);

    EkosMountProxy& proxy_;
    MonotonicClock clock_;
    QStringList unsent_rate_labels_;
};
