#pragma once

// Whether a move by hand takes the mount the way the user means, from the coordinates the
// mount reports while it runs: the one place that can tell a pier side reported wrong
// (which turns north-south round through its reversal) from a move that goes as asked. It
// decides at most once per move, and only on a change well above noise and tracking.
//
// North-south: the sign of the change of declination. East-west: right ascension falls as
// the mount turns west, but only while the mount tracks; without tracking the sky's own
// turn (15"/s) makes it rise by as much, so that at a slow rate a move west shows as no
// change at all and one east as twice the rate. The east-west check therefore decides only
// where the tracking is reported on at every reading, or where right ascension changes at
// four times the sky's rate or more, which no move at a rate under five times the sky's
// rate can show and which the sky alone cannot turn round.

#include "mount/motion.h"
#include "mount/motion_options.h"
#include "mount/mount_state.h"

#include <QMetaType>
#include <chrono>
#include <optional>

// The mount's place and state at one report of EQUATORIAL_EOD_COORD, with its time.
struct DirectionReading {
    SkyPosition position;
    PierSide pier_side = PierSide::Unknown;
    std::optional<bool> tracking;
    // A goto or the way to the park runs (MountState::slewing()).
    bool slewing = false;
    std::chrono::steady_clock::time_point at;
};

// A move that went the other way than the user meant, and the one setting that turns it
// round: the reversal of the pier side reported, or the plain one where the mount reports
// no side.
struct DirectionMismatch {
    enum class Fix {
        ReverseNorthSouthPierEast,
        ReverseNorthSouthPierWest,
        ReverseNorthSouth,
        ReverseWestEast,
    };
    Motion asked = Motion::North; // as the user means it: after the plain reversals
    Motion went = Motion::South;
    Motion sent = Motion::North;            // after every reversal
    PierSide pier_side = PierSide::Unknown; // as reported when the move went out
    Fix fix = Fix::ReverseNorthSouth;
};

Q_DECLARE_METATYPE(DirectionMismatch)

// The way the user means the mount to go for `wanted`: with the plain reversals, which are
// a deliberate choice (an image turned round), but without the pier side's, which is what
// the check checks.
Motion expected_motion(Motion wanted, const MotionOptions& options);

// Whether a move can be checked at all. Where the one setting that would fix it is the plain
// reversal of its axis (east-west always; north-south where no pier side is reported), a
// plain reversal already on may be the user's fix for a mount that goes the other way, as
// well as an image turned round: nothing tells which, and a check would name the same fix
// again after every move. Those moves are not checked.
bool direction_checkable(Motion wanted, const MotionOptions& options, PierSide pier_side);

// The options with the one reversal of `fix` turned round.
MotionOptions with_fix(MotionOptions options, DirectionMismatch::Fix fix);
// Whether the one reversal of `fix` is on in `options`.
bool reversal_set(const MotionOptions& options, DirectionMismatch::Fix fix);

class DirectionCheck {
public:
    using Clock = std::chrono::steady_clock;

    // Readings since the move's confirmation before anything is decided: never one alone.
    static constexpr int MIN_READINGS = 3;
    // The least change that decides, in seconds of arc (of hour angle for east-west): far
    // above a position's jitter and what tracking errors add in the seconds a check takes.
    static constexpr double MIN_CHANGE_ARCSEC = 60;
    // The least mean speed that decides: a mount that drifts over a long hold is no move.
    static constexpr double MIN_SPEED_ARCSEC_PER_S = 3;
    // A step between two readings smaller than this counts for neither way.
    static constexpr double NOISE_ARCSEC = 5;
    // The sky's turn, in seconds of arc of hour angle a second.
    static constexpr double SIDEREAL_ARCSEC_PER_S = 15.041;
    // East-west without tracking decides only at this speed or more.
    static constexpr double UNTRACKED_SPEED_ARCSEC_PER_S = 4 * SIDEREAL_ARCSEC_PER_S;
    // Within this of a pole declination turns round as the mount goes over it.
    static constexpr double POLE_MARGIN_DEGREES = 1;

    enum class Verdict { NotYet, AsAsked, Mismatch };

    struct Move {
        Motion expected = Motion::North; // expected_motion() of the user's wish
        Motion sent = Motion::North;     // after every reversal
        PierSide pier_side = PierSide::Unknown;
    };

    // The move was confirmed; `last` is the mount's last reading before it, if any.
    void begin(const Move& move, const std::optional<DirectionReading>& last);
    // The move is over (a stop, or another move): nothing more is decided for it.
    void end() { running_ = false; }
    bool running() const { return running_; }

    // One reading while the move runs. Mismatch and AsAsked come once per move, after which
    // the check waits for the next begin().
    Verdict add(const DirectionReading& reading);
    // After a Mismatch: what it was.
    const DirectionMismatch& mismatch() const { return mismatch_; }

private:
    // The axis's coordinate in seconds of arc; for east-west, of hour angle, from `from`
    // so that a crossing of 0 h counts as the short way.
    double change(const DirectionReading& from, const DirectionReading& to) const;
    // What the readings since the start tell, once enough have come.
    Verdict decide(const DirectionReading& reading);
    bool tells_on_this_axis(double total_arcsec, double seconds) const;

    bool running_ = false;
    Move move_;
    MotionAxis axis_ = MotionAxis::NorthSouth;
    std::optional<DirectionReading> start_;
    std::optional<DirectionReading> previous_;
    int readings_ = 0;
    // The sign of the first step above noise: 0 before one came.
    int step_sign_ = 0;
    bool tracked_throughout_ = true;
    DirectionMismatch mismatch_;
};
