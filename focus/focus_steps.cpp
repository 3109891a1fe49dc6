/*
 * Turns wheel notches into signed step counts, adds up those that wait and plans one move from a
 * sum. FocusStepSizer remembers the last notch, so its notches must come in order; the two free
 * functions keep no state.
 */
#include "focus/focus_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int FocusStepSizer::notch(int direction, TimePoint time, const FocusOptions& options) {
    const int sign = direction > 0 ? 1 : -1;
    int factor = 1;
    // Only a notch the same way as the last speeds up: a turn back is a fine correction.
    if (last_ && sign == last_direction_ && time >= *last_) {
        const auto interval = time - *last_;
        // Whole division: 30 ms after the last notch gives 3. At least one clock tick is taken,
        // since equal times would divide by zero.
        factor = std::max<long long>(1, SLOW_NOTCH / std::max(interval, decltype(interval)(1)));
    }
    last_ = time;
    last_direction_ = sign;
    const long long size = std::min<long long>(static_cast<long long>(options.step) * factor,
                                               std::max(options.step_limit, 1));
    // A step of zero or less still moves by one, so the direction is never lost.
    return sign * static_cast<int>(std::max<long long>(size, 1));
}

int add_notch(int pending, int notch, const FocusOptions& options) {
    const int limit = std::max(options.step_limit, 1);
    // With a limit of 100, 95 and 30 make 100; the excess is dropped, so turning back 10 gives 90
    // at once.
    return std::clamp(pending + notch, -limit, limit);
}

FocusMove plan_focus_move(const FocuserReading& focuser, int steps) {
    FocusMove move;
    move.outward = steps > 0;
    const int amount = std::abs(steps);
    if (focuser.absolute && focuser.position) {
        const double target = *focuser.position + steps;
        // Without a known maximum the target is its own top, and only the zero end can refuse.
        const double top = focuser.max.value_or(target);
        if (target < 0 || target > top) {
            move.kind = FocusMove::Kind::PastEnd;
            move.reason = QStringLiteral("at the focuser's end: %1 steps %2 from %3 would pass %4")
                              .arg(amount)
                              .arg(move.outward ? QStringLiteral("out") : QStringLiteral("in"))
                              .arg(std::lround(*focuser.position))
                              .arg(target < 0 ? 0 : std::lround(top));
            return move;
        }
        move.kind = FocusMove::Kind::Absolute;
        move.amount = static_cast<int>(std::lround(target));
        return move;
    }
    move.amount = amount;
    if (focuser.relative)
        move.kind = FocusMove::Kind::Relative;
    else if (focuser.timed)
        move.kind = FocusMove::Kind::Timed;
    return move;
}
