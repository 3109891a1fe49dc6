#include "mount/direction_check.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

using Clock = DirectionCheck::Clock;
using Fix = DirectionMismatch::Fix;

constexpr double ARCSEC_PER_DEGREE = 3600;
constexpr double DEGREES_PER_HOUR = 15;
constexpr double PI = 3.14159265358979323846;
// A rate below this between two readings is taken at this time apart: two reports that
// came late together are no faster than the mount.
constexpr double MIN_STEP_SECONDS = 0.1;

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// From `from` to `to` the short way round a circle of `turn`.
double short_way(double from, double to, double turn) {
    double change = std::fmod(to - from, turn);
    if (change > turn / 2)
        change -= turn;
    else if (change <= -turn / 2)
        change += turn;
    return change;
}

bool near_a_pole(const DirectionReading& reading) {
    return reading.equatorial &&
           std::abs(reading.equatorial->dec_degrees) >= 90 - DirectionCheck::POLE_MARGIN_DEGREES;
}

bool near_the_zenith(const DirectionReading& reading) {
    return reading.horizontal &&
           reading.horizontal->alt_degrees >= 90 - DirectionCheck::POLE_MARGIN_DEGREES;
}

// The change of `axis` from one reading to another in seconds of arc, in the frame an
// alt-az mount (`horizontal`) or an equatorial one is judged in; the short way round.
double change_of(bool horizontal, MotionAxis axis, const DirectionReading& from,
                 const DirectionReading& to) {
    if (horizontal) {
        const double degrees =
            axis == MotionAxis::NorthSouth
                ? to.horizontal->alt_degrees - from.horizontal->alt_degrees
                : short_way(from.horizontal->az_degrees, to.horizontal->az_degrees, 360);
        return degrees * ARCSEC_PER_DEGREE;
    }
    if (axis == MotionAxis::NorthSouth)
        return (to.equatorial->dec_degrees - from.equatorial->dec_degrees) * ARCSEC_PER_DEGREE;
    return short_way(from.equatorial->ra_hours, to.equatorial->ra_hours, 24) * DEGREES_PER_HOUR *
           ARCSEC_PER_DEGREE;
}

// The least and the most the sky's turn moves `axis` a second, whether the mount tracks or
// not (and whatever it reports of it), at the altitude `alt_degrees`.
std::pair<double, double> sky_band(bool horizontal, MotionAxis axis, double alt_degrees) {
    constexpr double SIDEREAL = DirectionCheck::SIDEREAL_ARCSEC_PER_S;
    if (!horizontal) {
        // Declination stays; right ascension rises by the sky's rate where the mount does
        // not track, and stays where it does.
        if (axis == MotionAxis::NorthSouth)
            return {0, 0};
        return {0, SIDEREAL};
    }
    // An alt-az mount that tracks turns both axes: altitude by at most the sky's rate,
    // azimuth by more the higher it points.
    if (axis == MotionAxis::NorthSouth)
        return {-SIDEREAL, SIDEREAL};
    const double alt =
        std::min(std::abs(alt_degrees), DirectionCheck::MAX_AZIMUTH_ALTITUDE_DEGREES);
    const double most = SIDEREAL * (1 + std::tan(alt * PI / 180));
    return {-most, most};
}

// +1 for a change beyond what the sky's turn in `seconds` and `margin` can make, upwards;
// -1 the other way; else 0.
int direction_of_change(std::pair<double, double> band, double arcsec, double seconds,
                        double margin) {
    if (arcsec > band.second * seconds + margin)
        return 1;
    if (arcsec < band.first * seconds - margin)
        return -1;
    return 0;
}

// The way the fix of a move on `axis` goes, on the pier side reported when it went out.
Fix fix_for(MotionAxis axis, PierSide pier_side) {
    if (axis == MotionAxis::WestEast)
        return Fix::ReverseWestEast;
    switch (pier_side) {
    case PierSide::East:
        return Fix::ReverseNorthSouthPierEast;
    case PierSide::West:
        return Fix::ReverseNorthSouthPierWest;
    case PierSide::Unknown:
        break;
    }
    return Fix::ReverseNorthSouth;
}

} // namespace

DirectionReading direction_reading(const MountState& mount, unsigned changes,
                                   std::chrono::steady_clock::time_point at) {
    DirectionReading reading;
    reading.at = at;
    reading.equatorial = mount.position();
    reading.horizontal = mount.horizontal_position();
    reading.equatorial_reported = (changes & MountState::Position) != 0;
    reading.horizontal_reported = (changes & MountState::HorizontalPosition) != 0;
    reading.pier_side = mount.pier_side();
    reading.kind = mount.kind();
    reading.slewing = mount.slewing();
    for (const MotionAxis axis : {MotionAxis::NorthSouth, MotionAxis::WestEast}) {
        reading.axis(axis).motion = mount.moving(axis);
        reading.axis(axis).guiding = mount.guide_state(axis) == PropertyState::Busy;
    }
    reading.speed_limit = speed_limit_of(mount.slew_rates());
    return reading;
}

double speed_limit_of(const SlewRates& rates) {
    // INDI's telescope base class names its rates "1x", "2x", ... by position and labels
    // them the same, whatever their speeds: only labels of the driver's own state one.
    bool relabelled = false;
    for (int i = 0; i < rates.names.size(); ++i)
        relabelled = relabelled || rates.labels.value(i) != rates.names.at(i);
    if (!relabelled || rates.current < 0)
        return DirectionCheck::FASTEST_ARCSEC_PER_S;
    static const QRegularExpression stated(
        QStringLiteral("\\A\\s*(\\d+(?:\\.\\d+)?)\\s*[xX]\\s*\\z"));
    const QRegularExpressionMatch match = stated.match(rates.current_label());
    if (!match.hasMatch())
        return DirectionCheck::FASTEST_ARCSEC_PER_S;
    const double times = match.captured(1).toDouble();
    return times > 0 ? times * DirectionCheck::SIDEREAL_ARCSEC_PER_S
                     : DirectionCheck::FASTEST_ARCSEC_PER_S;
}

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

bool* reversal_of(MotionOptions& options, Fix fix) {
    switch (fix) {
    case Fix::ReverseNorthSouthPierEast:
        return &options.reverse_north_south_pier_east;
    case Fix::ReverseNorthSouthPierWest:
        return &options.reverse_north_south_pier_west;
    case Fix::ReverseNorthSouth:
        break;
    case Fix::ReverseWestEast:
        return &options.reverse_west_east;
    }
    return &options.reverse_north_south;
}

} // namespace

MotionOptions with_fix(MotionOptions options, Fix fix) {
    bool* reversal = reversal_of(options, fix);
    *reversal = !*reversal;
    return options;
}

bool reversal_set(const MotionOptions& options, Fix fix) {
    MotionOptions copy = options;
    return *reversal_of(copy, fix);
}

void DirectionCheck::forget() {
    *this = DirectionCheck();
}

DirectionCheck::Verdict DirectionCheck::observe(const DirectionReading& reading) {
    follow_history(reading);
    return running_ ? follow_move(reading) : Verdict::NotYet;
}

void DirectionCheck::follow_history(const DirectionReading& reading) {
    // At rest in the readings of the frame the mount's kind is judged in.
    const bool horizontal = reading.kind == MountKind::AltAz;
    const bool reported = horizontal ? reading.horizontal_reported && reading.horizontal
                                     : reading.equatorial_reported && reading.equatorial;
    for (const MotionAxis axis : {MotionAxis::NorthSouth, MotionAxis::WestEast}) {
        History& history = history_[static_cast<int>(axis)];
        const DirectionReading::Axis& axis_report = reading.axis(axis);
        const bool moving = axis_report.motion || axis_report.guiding || reading.slewing;
        // A motion that ended, or turned into another: its readings may come for a while.
        if (history.moving && (!moving || axis_report.motion != history.motion)) {
            history.ended_at = reading.at;
            history.settled = false;
            history.still_from.reset();
        }
        history.moving = moving;
        history.motion = axis_report.motion;
        if (history.settled || moving)
            continue;
        if (reading.at - *history.ended_at >= SETTLE_LIMIT) {
            history.settled = true;
        } else if (reported) {
            if (!history.still_from || history.still_from->kind != reading.kind) {
                history.still_from = reading;
                continue;
            }
            const DirectionReading& from = *history.still_from;
            const double seconds = seconds_between(from.at, reading.at);
            const double alt = horizontal ? reading.horizontal->alt_degrees : 0;
            if (direction_of_change(sky_band(horizontal, axis, alt),
                                    change_of(horizontal, axis, from, reading), seconds,
                                    NOISE_ARCSEC) != 0)
                history.still_from = reading;
            else if (reading.at - from.at >= STILL)
                history.settled = true;
        }
    }
}

void DirectionCheck::begin(const Move& move, const DirectionReading& now,
                           Clock::time_point sent_at) {
    running_ = false;
    move_ = move;
    axis_ = direction_of(move.expected).axis;
    fix_ = fix_for(axis_, move.pier_side);
    switch (now.kind) {
    case MountKind::Equatorial:
        if (!now.equatorial)
            return;
        frame_ = Frame::Equatorial;
        break;
    case MountKind::AltAz:
        if (!now.horizontal)
            return;
        frame_ = Frame::Horizontal;
        break;
    case MountKind::Unknown:
        return;
    }
    running_ = true;
    speed_limit_ = now.speed_limit;
    previous_.reset();
    newest_.reset();
    confirmed_rate_.reset();
    segment_start_.reset();
    still_from_.reset();
    const History& history = history_[static_cast<int>(axis_)];
    unsettled_ = !history.settled && history.ended_at && sent_at - *history.ended_at < SETTLE_LIMIT;
    if (unsettled_)
        fresh_from_ = *history.ended_at + SETTLE_LIMIT;
    // A reading taken in a goto, on another side or at a pole says nothing of this move.
    if (interrupts(now))
        return;
    previous_ = now;
    still_from_ = now;
    start_segment(now);
}

void DirectionCheck::start_segment(const DirectionReading& reading) {
    segment_start_ = reading;
    segment_sign_ = 0;
    motion_seen_at_.reset();
    segment_steps_ = 0;
}

bool DirectionCheck::interrupts(const DirectionReading& reading) const {
    if (reading.slewing || reading.pier_side != move_.pier_side)
        return true;
    const MountKind kind = frame_ == Frame::Equatorial ? MountKind::Equatorial : MountKind::AltAz;
    if (reading.kind != kind)
        return true;
    if (frame_ == Frame::Equatorial)
        return !reading.equatorial || near_a_pole(reading);
    return !reading.horizontal || near_the_zenith(reading) ||
           (axis_ == MotionAxis::WestEast &&
            reading.horizontal->alt_degrees > MAX_AZIMUTH_ALTITUDE_DEGREES);
}

double DirectionCheck::change(const DirectionReading& from, const DirectionReading& to) const {
    return change_of(frame_ == Frame::Horizontal, axis_, from, to);
}

std::pair<double, double> DirectionCheck::band() const {
    const double alt = previous_ && previous_->horizontal ? previous_->horizontal->alt_degrees : 0;
    return sky_band(frame_ == Frame::Horizontal, axis_, alt);
}

int DirectionCheck::direction(double arcsec, double seconds) const {
    return direction_of_change(band(), arcsec, seconds, NOISE_ARCSEC);
}

DirectionCheck::Verdict DirectionCheck::follow_move(const DirectionReading& reading) {
    const bool reported =
        frame_ == Frame::Equatorial ? reading.equatorial_reported : reading.horizontal_reported;
    if (!reported)
        return Verdict::NotYet;
    // Motion that is not the user's, a flip or a pole: this move decides nothing.
    if (interrupts(reading)) {
        end();
        return Verdict::NotYet;
    }
    speed_limit_ = std::max(speed_limit_, reading.speed_limit);
    if (!previous_) {
        previous_ = reading;
        still_from_ = reading;
        start_segment(reading);
        return Verdict::NotYet;
    }
    // Over the pole (or the zenith) between two readings: the other side of the sky.
    const bool crossing =
        frame_ == Frame::Equatorial
            ? std::abs(short_way(previous_->equatorial->ra_hours, reading.equatorial->ra_hours,
                                 24)) >= POLE_CROSSING_HOURS
            : std::abs(short_way(previous_->horizontal->az_degrees, reading.horizontal->az_degrees,
                                 360)) >= ZENITH_CROSSING_DEGREES;
    const Step step{change(*previous_, reading), seconds_between(previous_->at, reading.at),
                    *previous_, reading};
    previous_ = reading;
    if (crossing || too_fast(step)) {
        end();
        return Verdict::NotYet;
    }
    Verdict verdict = Verdict::NotYet;
    if (newest_) {
        if (is_outlier(*newest_, step)) {
            end();
            return Verdict::NotYet;
        }
        verdict = take(*newest_);
    }
    newest_ = step;
    return verdict;
}

bool DirectionCheck::too_fast(const Step& step) const {
    const auto [least, most] = band();
    const double sky = std::max(std::abs(least), std::abs(most)) * step.seconds;
    const double possible =
        speed_limit_ * SPEED_MARGIN * (step.seconds + TIME_SLACK_S) + JUMP_TOLERANCE_ARCSEC + sky;
    return std::abs(step.arcsec) > possible;
}

bool DirectionCheck::is_outlier(const Step& step, const Step& next) const {
    const auto rate = [](const Step& each) {
        return std::abs(each.arcsec) / std::max(each.seconds, MIN_STEP_SECONDS);
    };
    const double around = std::max(rate(next), confirmed_rate_.value_or(0));
    return rate(step) > OUTLIER_RATIO * around + OUTLIER_TOLERANCE_ARCSEC_PER_S;
}

DirectionCheck::Verdict DirectionCheck::take(const Step& step) {
    confirmed_rate_ = std::abs(step.arcsec) / std::max(step.seconds, MIN_STEP_SECONDS);
    const int way = direction(step.arcsec, step.seconds);
    const DirectionReading& reading = step.to;
    if (unsettled_) {
        // The readings may still show the motion before the move. They are the move's own
        // once they have shown that motion end (at rest for a while, or turned round), or
        // come so long after it that no lag explains them.
        if (reading.at >= fresh_from_) {
            unsettled_ = false;
            start_segment(reading);
            return Verdict::NotYet;
        }
        if (way == 0 || segment_sign_ == 0 || way == segment_sign_) {
            if (way != 0)
                segment_sign_ = way;
            if (direction(change(*still_from_, reading),
                          seconds_between(still_from_->at, reading.at)) != 0) {
                still_from_ = reading;
            } else if (reading.at - still_from_->at >= STILL) {
                unsettled_ = false;
                start_segment(reading);
            }
            return Verdict::NotYet;
        }
        // Turned round: the earlier motion is over, and this step is the move's.
        unsettled_ = false;
        start_segment(step.from);
    }
    if (way != 0) {
        if (segment_sign_ == 0) {
            segment_sign_ = way;
            motion_seen_at_ = step.from.at;
        } else if (way != segment_sign_) {
            // A motion that turns round on the way is not one this check can read.
            end();
            return Verdict::NotYet;
        }
    }
    ++segment_steps_;
    return judge(reading);
}

DirectionCheck::Verdict DirectionCheck::judge(const DirectionReading& reading) {
    const double total = change(*segment_start_, reading);
    const double seconds = seconds_between(segment_start_->at, reading.at);
    const int way = direction(total, seconds);
    if (way == 0)
        return Verdict::NotYet;
    if (segment_sign_ != 0 && way != segment_sign_) {
        end();
        return Verdict::NotYet;
    }
    segment_sign_ = way;
    // Slower than noise from one reading to the next: seen once the whole shows it.
    if (!motion_seen_at_)
        motion_seen_at_ = reading.at;
    if (reading.at - *motion_seen_at_ < MIN_MOTION || segment_steps_ < 2)
        return Verdict::NotYet;
    const auto [least, most] = band();
    const double beyond = way > 0 ? total - most * seconds : total - least * seconds;
    if (std::abs(beyond) < MIN_CHANGE_ARCSEC || std::abs(beyond) / seconds < MIN_SPEED_ARCSEC_PER_S)
        return Verdict::NotYet;
    return verdict(way);
}

DirectionCheck::Verdict DirectionCheck::verdict(int sign) {
    end();
    Motion went;
    if (axis_ == MotionAxis::NorthSouth)
        went = sign > 0 ? Motion::North : Motion::South;
    else
        went = sign > 0 ? Motion::East : Motion::West;
    std::optional<Reversals>& wrong_before = wrong_before_[static_cast<int>(fix_)];
    if (went == move_.expected) {
        // The setting a mismatch would name is right: what an earlier move said of it no
        // longer stands.
        wrong_before.reset();
        return Verdict::AsAsked;
    }
    const Reversals reversals = reversals_of(move_.options);
    mismatch_ = DirectionMismatch();
    mismatch_.asked = move_.expected;
    mismatch_.went = went;
    mismatch_.sent = move_.sent;
    mismatch_.pier_side = move_.pier_side;
    mismatch_.fix = fix_;
    mismatch_.reversal_on = reversal_set(move_.options, fix_);
    mismatch_.fix_offered = wrong_before == reversals;
    mismatch_.horizontal = frame_ == Frame::Horizontal;
    wrong_before = reversals;
    return Verdict::Mismatch;
}

DirectionCheck::Reversals DirectionCheck::reversals_of(const MotionOptions& options) {
    return {options.reverse_north_south, options.reverse_west_east,
            options.reverse_north_south_pier_east, options.reverse_north_south_pier_west};
}
