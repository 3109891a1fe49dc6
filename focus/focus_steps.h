#pragma once

// How the wheel's notches become focuser moves, apart from any server so that every case
// can be tried as a table: the size of each notch (one step, more while the wheel spins
// fast, never more than the user's limit), the notches that wait while the focuser still
// moves, and the move that would take the focuser past either end, refused before it is sent.

#include "focus/focuser_reading.h"

#include <QString>
#include <chrono>
#include <optional>

struct FocusOptions {
    // One notch turned slowly: this many of the focuser's steps (milliseconds of motion for
    // a focuser that is only timed).
    int step = 10;
    // The most any one move may be, however fast the wheel spins.
    int step_limit = 100;

    bool operator==(const FocusOptions& other) const {
        return step == other.step && step_limit == other.step_limit;
    }
};

// A notch this long or longer after the last one the same way is one step; a quicker one
// counts as many steps as it came sooner (a notch 25 ms after the last: four), as a
// pointer's acceleration does: a spin crosses the range, a slow turn finds the focus.
inline constexpr std::chrono::milliseconds SLOW_NOTCH{100};

class FocusStepSizer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // The signed size of the notch `direction` (+1 out, -1 in) at the kernel's `time`.
    int notch(int direction, TimePoint time, const FocusOptions& options);

private:
    std::optional<TimePoint> last_;
    int last_direction_ = 0;
};

// The notches not sent yet, added up: never more than one move's limit either way, so that
// a spin ends where the user stops turning and not a long move later.
int add_notch(int pending, int notch, const FocusOptions& options);

// What one move of `steps` (signed: + out) is on the focuser as it reads now.
struct FocusMove {
    enum class Kind {
        Absolute, // ABS_FOCUS_POSITION to `amount`
        Relative, // FOCUS_MOTION then REL_FOCUS_POSITION by `amount`
        Timed,    // FOCUS_MOTION then FOCUS_TIMER of `amount` ms
        PastEnd,  // refused before it is sent: `reason` says why
        None,     // the focuser has no way to move
    };
    Kind kind = Kind::None;
    int amount = 0;
    bool outward = true;
    QString reason;
};

FocusMove plan_focus_move(const FocuserReading& focuser, int steps);
