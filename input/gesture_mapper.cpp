/*
 * Turns raw kernel events into mount requests. Each event is stamped with the injected clock on
 * arrival; a wheel event steps the slew rate, a button press starts a motion or toggles tracking,
 * and a left or right release stops the mount and leaves the time that the next press of that
 * button is judged by.
 */
#include "input/gesture_mapper.h"

#include "mount/mount_requests.h"

#include <linux/input-event-codes.h>

namespace {

constexpr int PRESS = 1;
constexpr int RELEASE = 0;

} // namespace

GestureMapper::GestureMapper(MountRequests& mount, MonotonicClock clock)
    : mount_(mount)
    , clock_(std::move(clock)) {}

void GestureMapper::handle_event(int type, int code, int value) {
    const TimePoint now = clock_();
    if (type == EV_REL && code == REL_WHEEL) {
        // One step per event whatever its size; 0 counts as a step down.
        mount_.step_slew_rate(value > 0 ? 1 : -1);
        return;
    }
    if (type != EV_KEY)
        return;

    const bool left = code == BTN_LEFT;
    const bool right = code == BTN_RIGHT;
    if (code == BTN_MIDDLE && value == PRESS) {
        mount_.toggle_tracking();
    } else if ((left || right) && value == PRESS) {
        // Left and right keep separate release times, so a left click followed at once by a right
        // press is not quick.
        const bool quick = is_quick_press(left ? last_left_release : last_right_release, now);
        if (left)
            mount_.move(quick ? Motion::North : Motion::West);
        else
            mount_.move(quick ? Motion::South : Motion::East);
    } else if ((left || right) && value == RELEASE) {
        (left ? last_left_release : last_right_release) = now;
        mount_.stop();
    }
}

bool GestureMapper::is_quick_press(const std::optional<TimePoint>& last_release,
                                   TimePoint now) const {
    // Released at 1000 ms, a press at 1349 ms is quick and one at 1350 ms is plain.
    return last_release && now - *last_release < DOUBLE_CLICK_TIMEOUT;
}
