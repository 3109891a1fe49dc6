#pragma once

// Whether a move by hand takes the mount the way the user means, from the coordinates the
// mount reports while it runs: the one place that can tell a pier side reported wrong
// (which turns north-south round through its reversal) from a move that goes as asked. It
// decides at most once per move, and only on evidence about that move:
// - the kind of mount is known: an equatorial one is judged by right ascension and
//   declination, an alt-az one by altitude (up, down) and azimuth (left, right), where it
//   reports them; a mount of unknown kind is not judged at all;
// - the readings are the move's own: judged only once they have been seen to go one way for
//   a while after any earlier motion settled (coordinates may lag the motion by a second or
//   more), and never across a goto, a flip of the pier side, a pole or the zenith;
// - every reading's change is one the commanded rate can make: a larger jump, or one far
//   larger than the changes either side of it, is someone else's goto or sync;
// - what the sky's turn can add is left out: right ascension rises by the sky's rate where
//   the mount does not track, which a driver may do during a move while it reports tracking
//   on, so east-west decides only on a change the sky could not turn round either way; an
//   alt-az mount's tracking moves both its axes by as much.
// A fix is offered only once two moves, made with the same reversals, agree on the same one.

#include "indi/motion.h"
#include "indi/mount_state.h"
#include "mount/motion_options.h"

#include <QMetaType>
#include <QString>
#include <array>
#include <chrono>
#include <optional>

// The mount as one of its reports left it, with the time the report came.
struct DirectionReading {
    struct Axis {
        std::optional<Motion> motion; // the member of the axis's motion property on
        bool guiding = false;         // a timed guide pulse runs on the axis
    };

    std::chrono::steady_clock::time_point at;
    std::optional<SkyPosition> equatorial;
    std::optional<HorizontalPosition> horizontal;
    // This report brought that frame's coordinates anew (a report of one leaves the other).
    bool equatorial_reported = false;
    bool horizontal_reported = false;
    PierSide pier_side = PierSide::Unknown;
    MountKind kind = MountKind::Unknown;
    // A goto or the way to the park runs (MountState::slewing()).
    bool slewing = false;
    std::array<Axis, 2> axes; // by MotionAxis
    // The fastest an axis can turn at the rate selected now, in seconds of arc a second.
    double speed_limit = 0;

    const Axis& axis(MotionAxis which) const { return axes[static_cast<int>(which)]; }
    Axis& axis(MotionAxis which) { return axes[static_cast<int>(which)]; }
};

// What the mount's state tells the check, after a change of `changes` (MountState bits).
DirectionReading direction_reading(const MountState& mount, unsigned changes,
                                   std::chrono::steady_clock::time_point at);

// The fastest the rate selected now can turn an axis, in seconds of arc a second: the speed
// its label states ("16x": sixteen times the sky's rate), where the driver gave its rates
// labels of their own; else the fastest any mount is moved by hand.
double speed_limit_of(const SlewRates& rates);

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
    // Whether the fix's reversal was on for the move: the value the fix turns round.
    bool reversal_on = false;
    // An earlier move, made with the same reversals, went wrong the same way: the fix may be
    // offered. One move alone is said, never fixed.
    bool fix_offered = false;
    // Judged by altitude and azimuth: an alt-az mount.
    bool horizontal = false;
    // The server (host:port) and mount the move went to.
    QString server;
    QString device;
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

    // The least change that decides, in seconds of arc of the axis, beyond what the sky's
    // turn can add: far above a position's jitter and what tracking errors add meanwhile.
    static constexpr double MIN_CHANGE_ARCSEC = 60;
    // The least mean speed that decides: a mount that drifts over a long hold is no move.
    static constexpr double MIN_SPEED_ARCSEC_PER_S = 3;
    // A change smaller than this (beyond the sky's) counts for neither way.
    static constexpr double NOISE_ARCSEC = 5;
    // The sky's turn, in seconds of arc of hour angle a second.
    static constexpr double SIDEREAL_ARCSEC_PER_S = 15.041;
    // Within this of a pole (of the zenith, alt-az) an axis turns round as the mount goes
    // over it.
    static constexpr double POLE_MARGIN_DEGREES = 1;
    // How long the readings must have shown the move going one way before it is judged.
    static constexpr std::chrono::milliseconds MIN_MOTION{1000};
    // How long after an earlier motion of the axis ended its readings may still show it,
    // unless they show it settled sooner (still, or turning round).
    static constexpr std::chrono::milliseconds SETTLE_LIMIT{3000};
    // Readings within noise of each other for this long show an axis at rest.
    static constexpr std::chrono::milliseconds STILL{500};
    // The fastest any mount is moved by hand, 20°/s, where the rate does not say.
    static constexpr double FASTEST_ARCSEC_PER_S = 20 * 3600;
    // A rate's stated speed is nominal: a change is a jump only past this many times it,
    // over the time between the readings and this much more (reports come late together).
    static constexpr double SPEED_MARGIN = 3;
    static constexpr double TIME_SLACK_S = 0.25;
    static constexpr double JUMP_TOLERANCE_ARCSEC = 30;
    // A change this many times faster than the changes either side of it is a jump too
    // (a mount speeds up and slows down through the speeds between).
    static constexpr double OUTLIER_RATIO = 4;
    static constexpr double OUTLIER_TOLERANCE_ARCSEC_PER_S = 60;
    // Right ascension that turns by this many hours or more between two readings: the
    // mount went over the pole (about 12 h); azimuth by this many degrees: the zenith.
    static constexpr double POLE_CROSSING_HOURS = 10;
    static constexpr double ZENITH_CROSSING_DEGREES = 150;
    // Above this altitude the sky's turn moves an alt-az mount's azimuth too fast to judge.
    static constexpr double MAX_AZIMUTH_ALTITUDE_DEGREES = 75;

    enum class Verdict { NotYet, AsAsked, Mismatch };

    struct Move {
        Motion expected = Motion::North; // expected_motion() of the user's wish
        Motion sent = Motion::North;     // after every reversal
        PierSide pier_side = PierSide::Unknown;
        MotionOptions options; // the reversals the move was made with
    };

    // Every report of the mount, whether a move is checked or not: what the mount did before
    // a move tells which of its readings are the move's own. Mismatch and AsAsked come once
    // per move, after which the check waits for the next begin().
    Verdict observe(const DirectionReading& reading);
    // The move, sent at `sent_at`, was confirmed; `now` is the mount as it is now. A mount
    // of unknown kind, or without the coordinates its kind is judged in, is not checked.
    void begin(const Move& move, const DirectionReading& now, Clock::time_point sent_at);
    // The move is over (a stop, or another move): nothing more is decided for it.
    void end() { running_ = false; }
    bool running() const { return running_; }
    // Another server or mount: nothing seen of the last one counts.
    void forget();

    // After a Mismatch: what it was.
    const DirectionMismatch& mismatch() const { return mismatch_; }

private:
    enum class Frame { Equatorial, Horizontal };
    // The change of an axis from one reading to the next, in seconds of arc, with the time.
    struct Step {
        double arcsec = 0;
        double seconds = 0;
        DirectionReading from;
        DirectionReading to;
    };
    // What an axis did before the move: when its motion (as the mount reported it) last
    // ended, and whether its readings have shown it at rest since.
    struct History {
        bool moving = false;
        std::optional<Motion> motion;
        std::optional<Clock::time_point> ended_at;
        bool settled = true;
        std::optional<DirectionReading> still_from;
    };
    // The reversals a move was made with: two moves agree when they went wrong the same
    // way, made with the same reversals.
    using Reversals = std::array<bool, 4>;
    static Reversals reversals_of(const MotionOptions& options);

    void follow_history(const DirectionReading& reading);
    Verdict follow_move(const DirectionReading& reading);
    // A step confirmed by the one after it (no jump): what it tells of the move.
    Verdict take(const Step& step);
    Verdict judge(const DirectionReading& reading);
    Verdict verdict(int sign);
    // The segment judged from now on starts at `reading`.
    void start_segment(const DirectionReading& reading);
    bool interrupts(const DirectionReading& reading) const;
    bool too_fast(const Step& step) const;
    bool is_outlier(const Step& step, const Step& next) const;

    // The move's axis from one reading to another, in seconds of arc.
    double change(const DirectionReading& from, const DirectionReading& to) const;
    // +1 (north, east, up, right) or -1 for a change beyond what the sky's turn and noise can
    // make in `seconds`, else 0.
    int direction(double arcsec, double seconds) const;
    // What the sky's turn can make of the move's axis a second, where it points now.
    std::pair<double, double> band() const;

    std::array<History, 2> history_; // by MotionAxis

    bool running_ = false;
    Move move_;
    MotionAxis axis_ = MotionAxis::NorthSouth;
    Frame frame_ = Frame::Equatorial;
    DirectionMismatch::Fix fix_ = DirectionMismatch::Fix::ReverseNorthSouth;
    double speed_limit_ = 0;
    std::optional<DirectionReading> previous_;
    // The newest step, waiting for the next to show it was no jump.
    std::optional<Step> newest_;
    std::optional<double> confirmed_rate_;
    // Until the readings show an earlier motion of the axis settled: from when they are
    // fresh in any case.
    bool unsettled_ = false;
    Clock::time_point fresh_from_;
    std::optional<DirectionReading> still_from_;
    // The segment judged: its start, the way it goes (0 before it showed one), from when it
    // has shown it, and its steps.
    std::optional<DirectionReading> segment_start_;
    int segment_sign_ = 0;
    std::optional<Clock::time_point> motion_seen_at_;
    int segment_steps_ = 0;

    // By fix: the reversals of the last move that went wrong for it, where no move since
    // went as asked.
    std::array<std::optional<Reversals>, 4> wrong_before_;
    DirectionMismatch mismatch_;
};
