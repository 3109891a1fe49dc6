#include "mount/direction_check.h"

#include <cmath>

namespace {

constexpr double ARCSEC_PER_DEGREE = 3600;
constexpr double DEGREES_PER_HOUR = 15;

int sign_of(double value) {
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

// Right ascension from `from` to `to` the short way round, in hours.
double hours_between(double from, double to) {
    double hours = std::fmod(to - from, 24.0);
    if (hours > 12)
        hours -= 24;
    else if (hours <= -12)
        hours += 24;
    return hours;
}

bool near_a_pole(const DirectionReading& reading) {
    return std::abs(reading.position.dec_degrees) >= 90 - DirectionCheck::POLE_MARGIN_DEGREES;
}

} // namespace

Motion expected_motion(Motion wanted, const MotionOptions& options) {
    const bool reversed = direction_of(wanted).axis == MotionAxis::NorthSouth
                              ? options.reverse_north_south
                              : options.reverse_west_east;
    return reversed ? opposite(wanted) : wanted;
}

bool direction_checkable(Motion wanted, const MotionOptions& options, PierSide pier_side) {
    if (direction_of(wanted).axis == MotionAxis::WestEast)
        return !options.reverse_west_east;
    return pier_side != PierSide::Unknown || !options.reverse_north_south;
}

namespace {

bool* reversal_of(MotionOptions& options, DirectionMismatch::Fix fix) {
    switch (fix) {
    case DirectionMismatch::Fix::ReverseNorthSouthPierEast:
        return &options.reverse_north_south_pier_east;
    case DirectionMismatch::Fix::ReverseNorthSouthPierWest:
        return &options.reverse_north_south_pier_west;
    case DirectionMismatch::Fix::ReverseNorthSouth:
        break;
    case DirectionMismatch::Fix::ReverseWestEast:
        return &options.reverse_west_east;
    }
    return &options.reverse_north_south;
}

} // namespace

MotionOptions with_fix(MotionOptions options, DirectionMismatch::Fix fix) {
    bool* reversal = reversal_of(options, fix);
    *reversal = !*reversal;
    return options;
}

bool reversal_set(const MotionOptions& options, DirectionMismatch::Fix fix) {
    MotionOptions copy = options;
    return *reversal_of(copy, fix);
}

void DirectionCheck::begin(const Move& move, const std::optional<DirectionReading>& last) {
    running_ = true;
    move_ = move;
    axis_ = direction_of(move.expected).axis;
    readings_ = 0;
    step_sign_ = 0;
    tracked_throughout_ = true;
    // A reading taken in a goto, on another side or at a pole says nothing of this move.
    const bool usable =
        last && !last->slewing && last->pier_side == move.pier_side && !near_a_pole(*last);
    start_ = usable ? last : std::nullopt;
    previous_ = start_;
    if (start_)
        tracked_throughout_ = start_->tracking == true;
}

double DirectionCheck::change(const DirectionReading& from, const DirectionReading& to) const {
    if (axis_ == MotionAxis::NorthSouth)
        return (to.position.dec_degrees - from.position.dec_degrees) * ARCSEC_PER_DEGREE;
    return hours_between(from.position.ra_hours, to.position.ra_hours) * DEGREES_PER_HOUR *
           ARCSEC_PER_DEGREE;
}

DirectionCheck::Verdict DirectionCheck::add(const DirectionReading& reading) {
    if (!running_)
        return Verdict::NotYet;
    // Motion that is not the user's, a flip or a pole: this move decides nothing.
    if (reading.slewing || reading.pier_side != move_.pier_side || near_a_pole(reading)) {
        end();
        return Verdict::NotYet;
    }
    tracked_throughout_ = tracked_throughout_ && reading.tracking == true;
    if (!start_) {
        start_ = reading;
        previous_ = reading;
        tracked_throughout_ = reading.tracking == true;
        return Verdict::NotYet;
    }
    const double step = change(*previous_, reading);
    previous_ = reading;
    ++readings_;
    if (std::abs(step) > NOISE_ARCSEC) {
        // A motion that turns round on the way is not one this check can read.
        if (step_sign_ != 0 && sign_of(step) != step_sign_) {
            end();
            return Verdict::NotYet;
        }
        step_sign_ = sign_of(step);
    }
    if (readings_ < MIN_READINGS)
        return Verdict::NotYet;
    return decide(reading);
}

bool DirectionCheck::tells_on_this_axis(double total_arcsec, double seconds) const {
    const double speed = seconds > 0 ? std::abs(total_arcsec) / seconds : 0;
    if (std::abs(total_arcsec) < MIN_CHANGE_ARCSEC || speed < MIN_SPEED_ARCSEC_PER_S)
        return false;
    if (axis_ == MotionAxis::NorthSouth)
        return true;
    return tracked_throughout_ || speed >= UNTRACKED_SPEED_ARCSEC_PER_S;
}

DirectionCheck::Verdict DirectionCheck::decide(const DirectionReading& reading) {
    const double total = change(*start_, reading);
    const double seconds = std::chrono::duration<double>(reading.at - start_->at).count();
    if (!tells_on_this_axis(total, seconds))
        return Verdict::NotYet;
    end();
    Motion went;
    if (axis_ == MotionAxis::NorthSouth)
        went = total > 0 ? Motion::North : Motion::South;
    else
        went = total < 0 ? Motion::West : Motion::East;
    if (went == move_.expected)
        return Verdict::AsAsked;
    mismatch_.asked = move_.expected;
    mismatch_.went = went;
    mismatch_.sent = move_.sent;
    mismatch_.pier_side = move_.pier_side;
    if (axis_ == MotionAxis::WestEast)
        mismatch_.fix = DirectionMismatch::Fix::ReverseWestEast;
    else if (move_.pier_side == PierSide::East)
        mismatch_.fix = DirectionMismatch::Fix::ReverseNorthSouthPierEast;
    else if (move_.pier_side == PierSide::West)
        mismatch_.fix = DirectionMismatch::Fix::ReverseNorthSouthPierWest;
    else
        mismatch_.fix = DirectionMismatch::Fix::ReverseNorthSouth;
    return Verdict::Mismatch;
}
