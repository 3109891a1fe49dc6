#pragma once

// Made-up mounts for the direction check: what a mount did over a move (legs of motion at
// the rates its coordinates change, the motion it reported, the readings' lag, jitter and
// jumps of someone else's sync), replayed into a DirectionCheck as the mount link feeds it,
// with what the check must decide. The table of cases is shared by the check's test and the
// benchmark of its false verdicts.

#include "mount/direction_check.h"

#include <QString>
#include <chrono>
#include <optional>
#include <vector>

namespace direction_cases {

using Clock = DirectionCheck::Clock;
using Verdict = DirectionCheck::Verdict;

// A rate of the simulator's, in seconds of arc a second: the sky's (its guide rate), then its
// centering and find rates.
inline constexpr double SIDEREAL = DirectionCheck::SIDEREAL_ARCSEC_PER_S;
inline constexpr double CENTERING = 1800;
inline constexpr double FIND = 9000;

// A while of one motion: how fast each coordinate changes (right ascension in seconds of arc
// of hour angle), what the mount reports of it, and what the rate selected states.
struct Leg {
    double seconds = 1;
    std::optional<Motion> reported; // the member of the motion property on
    double ra = 0;
    double dec = 0;
    double alt = 0;
    double az = 0;
    double speed_limit = DirectionCheck::FASTEST_ARCSEC_PER_S;
    // Part of the move checked: it begins at the first such leg and ends after the last.
    bool checked = false;
};

// Someone else's sync: the coordinates jump by this much at once.
struct Jump {
    double at = 0; // seconds from the move's start
    double ra_arcsec = 0;
    double dec_arcsec = 0;
};

struct Case {
    const char* name = "";
    Motion expected = Motion::North; // as the user means it
    Motion sent = Motion::North;
    MotionOptions options; // the reversals the move is made with
    MountKind kind = MountKind::Equatorial;
    PierSide pier_side = PierSide::West;
    bool reports_horizontal = false;
    SkyPosition equatorial{6, 30};
    HorizontalPosition horizontal{45, 180};
    std::vector<Leg> legs;
    double lag = 0; // the readings show where the mount was this many seconds before
    double report_interval = 0.25;
    double jitter_arcsec = 0; // added to every coordinate of each reading, in turn + and -
    // As INDI's telescope base class does: a reading only where the position changed.
    bool changes_only = false;
    std::vector<Jump> jumps;
    double pier_flip_at = -1; // seconds from the move's start, where it flips
    double slewing_at = -1;   // a goto runs from then on

    // What the check must decide, by when (seconds from the move's start; 0: any time).
    Verdict verdict = Verdict::NotYet;
    Motion went = Motion::North;
    double within = 0;
    // The mount went the way the user meant (whatever the check may say).
    bool went_as_meant = true;
};

// The rows of the table, one per thing the check must get right.
std::vector<Case> table();

// How one run of a case may differ from the next: where the first reading falls, how evenly
// the readings come, how long the move takes to be confirmed.
struct Variation {
    double phase = 0;           // of the first reading, in seconds
    double interval_spread = 0; // each interval varies by up to this share, + or -
    double confirmation = 0.02; // seconds from the move's send to its begin()
    unsigned seed = 1;
};

struct Outcome {
    Verdict verdict = Verdict::NotYet;
    double at = -1; // seconds from the move's start
    DirectionMismatch mismatch;
    int verdicts = 0; // how many came: never more than one
};

// Replays the case into `check` from `origin` on: first what the mount did before the move,
// then the move from the check's begin() to its end(), then a few quiet seconds. Runs may
// follow each other on one check, `origin` moved on by at least span() each time.
Outcome run(DirectionCheck& check, const Case& mount, const Variation& variation,
            Clock::time_point origin);
// How long one run takes, in the case's own time.
double span(const Case& mount);

} // namespace direction_cases
