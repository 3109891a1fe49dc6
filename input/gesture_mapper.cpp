#include "input/gesture_mapper.h"

#include "mount/ekos_mount_proxy.h"

#include <linux/input-event-codes.h>

namespace {

constexpr int PRESS = 1;
constexpr int RELEASE = 0;

const QString NORTH = QStringLiteral("NORTH / UP");
const QString SOUTH = QStringLiteral("SOUTH / DOWN");
const QString WEST = QStringLiteral("WEST / LEFT");
const QString EAST = QStringLiteral("EAST / RIGHT");
const QString STOPPED = QStringLiteral("STOPPED (Stop)");

} // namespace

GestureMapper::GestureMapper(EkosMountProxy& proxy, MonotonicClock clock, QObject* parent)
    : QObject(parent)
    , proxy_(proxy)
    , clock_(std::move(clock)) {}

void GestureMapper::handle_event(int type, int code, int value) {
    const TimePoint now = clock_();
    if (type == EV_REL && code == REL_WHEEL) {
        step_slew_rate(value);
        return;
    }
    if (type != EV_KEY)
        return;

    const bool left = code == BTN_LEFT;
    const bool right = code == BTN_RIGHT;
    if (code == BTN_MIDDLE && value == PRESS) {
        flush();
        emit tracking_changed(proxy_.toggle_tracking());
    } else if ((left || right) && value == PRESS) {
        flush();
        const bool quick = is_quick_press(left ? last_left_release : last_right_release, now);
        if (left && quick) {
            proxy_.move_north();
            emit direction_changed(NORTH);
        } else if (left) {
            proxy_.move_west();
            emit direction_changed(WEST);
        } else if (quick) {
            proxy_.move_south();
            emit direction_changed(SOUTH);
        } else {
            proxy_.move_east();
            emit direction_changed(EAST);
        }
    } else if ((left || right) && value == RELEASE) {
        flush();
        release(left ? &last_left_release : &last_right_release, now);
    }
}

void GestureMapper::flush() {
    if (unsent_rate_labels_.isEmpty())
        return;
    proxy_.send_slew_rate();
    const QStringList labels = std::exchange(unsent_rate_labels_, {});
    for (const QString& label : labels)
        emit slew_rate_changed(label);
}

bool GestureMapper::is_quick_press(const std::optional<TimePoint>& last_release,
                                   TimePoint now) const {
    return last_release && now - *last_release < DOUBLE_CLICK_TIMEOUT;
}

void GestureMapper::step_slew_rate(int value) {
    const int step = value > 0 ? 1 : -1;
    if (std::optional<QString> label = proxy_.select_slew_rate(proxy_.current_rate_idx + step))
        unsent_rate_labels_ << *label;
}

void GestureMapper::release(std::optional<TimePoint>* last_release, TimePoint now) {
    *last_release = now;
    proxy_.stop();
    emit direction_changed(STOPPED);
}
