/*
 * Builds the table of simulated moves and replays one of them as a time-ordered list of events fed
 * to a DirectionCheck. Times are seconds from the start of the first checked leg, so whatever the
 * mount did earlier has negative times. run() derives the timeline from the legs, sorts readings,
 * motion changes, begin and end into one sequence, and carries a single DirectionReading through
 * it. Where the mount is at any moment is recomputed from the whole case by place_at(), so no
 * position error builds up from event to event. The table's rows are often one Case edited and
 * added again, so their order matters.
 */
#include "tests/mount/direction_cases.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace direction_cases {

namespace {

// 24 hours are 360 degrees, so an hour is 15 degrees, or 54000 seconds of arc. Rates and jumps in
// right ascension are in seconds of arc and need this to become hours: 2700 of them are 0.05 h.
constexpr double ARCSEC_PER_HOUR_OF_RA = 15 * 3600;
// Stillness before what the mount did before the move, and after the move.
constexpr double QUIET_BEFORE = 4;
constexpr double QUIET_AFTER = 4;

const Motion N = Motion::North, S = Motion::South, W = Motion::West, E = Motion::East;

// Reports no motion and changes no coordinate, and is not checked, so placed ahead of the move it
// puts a pause into the negative times.
Leg still(double seconds) {
    Leg leg;
    leg.seconds = seconds;
    return leg;
}

// A leg of the move checked: declination (or, for west-east, right ascension) at `rate`.
Leg move(Motion reported, double seconds, double rate) {
    // The sign of the rate is not tied to the motion reported: a move south needs a negative rate
    // passed in. Altitude and azimuth stay at 0, so a row for an alt-az mount has to set them on
    // the leg itself.
    Leg leg;
    leg.seconds = seconds;
    leg.reported = reported;
    if (direction_of(reported).axis == MotionAxis::NorthSouth)
        leg.dec = rate;
    else
        leg.ra = rate;
    leg.checked = true;
    return leg;
}

// Keeps the leg's motion and report but takes it out of the check, which makes before_move() count
// it as time ahead of the move.
Leg before(Leg leg) {
    leg.checked = false;
    return leg;
}

// `sent` starts equal to `expected`; a row about a wrong reversal must change it afterwards.
// `went` matters to the table's test for a Mismatch alone, hence its default. The pier side,
// tracking position and reading interval are those of a default Case: West, 6 h and 30 degrees,
// 0.25 s.
Case equatorial(const char* name, Motion expected, std::vector<Leg> legs, Verdict verdict,
                Motion went = N) {
    Case mount;
    mount.name = name;
    mount.expected = expected;
    mount.sent = expected;
    mount.legs = std::move(legs);
    mount.verdict = verdict;
    mount.went = went;
    return mount;
}

// Where the mount really is at `t` (seconds from the move's start), before lag and jitter.
struct Place {
    SkyPosition equatorial;
    HorizontalPosition horizontal;
};

// `start` is when the first leg begins, 0 or negative. Each leg adds its rate times the part of it
// that has passed by `t`: with 3 s south, 0.2 s still and 4 s north at 1800 a second, starting at
// -3.2, the place at t = 1 is -5400 + 0 + 1800 = -3600 seconds of arc, one degree south.
Place place_at(const Case& mount, double t, double start) {
    double ra = 0, dec = 0, alt = 0, az = 0;
    double leg_start = start;
    for (const Leg& leg : mount.legs) {
        // 0 before the leg begins and its full length once it is over. std::clamp needs an upper
        // bound no lower than 0, so a leg's length must not be negative.
        const double overlap = std::clamp(t - leg_start, 0.0, leg.seconds);
        ra += leg.ra * overlap;
        dec += leg.dec * overlap;
        alt += leg.alt * overlap;
        az += leg.az * overlap;
        leg_start += leg.seconds;
    }
    // A jump is permanent from its moment on. The caller passes a time already set back by the
    // lag, so a sync shows as late in the readings as the motion does.
    for (const Jump& jump : mount.jumps) {
        if (t >= jump.at) {
            ra += jump.ra_arcsec;
            dec += jump.dec_arcsec;
        }
    }
    Place place;
    double hours = mount.equatorial.ra_hours + ra / ARCSEC_PER_HOUR_OF_RA;
    double degrees = mount.equatorial.dec_degrees + dec / 3600;
    // The declination axis carried over a pole: the other side of the sky.
    if (degrees > 90) {
        // 93 degrees becomes 87 with 12 hours added, as the mount now points at the opposite
        // meridian. This folds one crossing, which is enough for the rows here.
        degrees = 180 - degrees;
        hours += 12;
    } else if (degrees < -90) {
        degrees = -180 - degrees;
        hours += 12;
    }
    // fmod keeps the sign of its first argument, so a day is added and the remainder taken again:
    // -0.5 h gives 23.5 h, while 6 h stays 6 h. The azimuth below is wrapped the same way at 360.
    place.equatorial = {std::fmod(std::fmod(hours, 24) + 24, 24), degrees};
    place.horizontal = {
        mount.horizontal.alt_degrees + alt / 3600,
        std::fmod(std::fmod(mount.horizontal.az_degrees + az / 3600, 360) + 360, 360)};
    return place;
}

// Stops at the first checked leg. A case with no checked leg would count all its legs as coming
// before the move.
double before_move(const Case& mount) {
    double seconds = 0;
    for (const Leg& leg : mount.legs) {
        if (leg.checked)
            break;
        seconds += leg.seconds;
    }
    return seconds;
}

// Runs from the first checked leg to the end of the last one. An unchecked leg between two checked
// ones counts, as the sum goes on, but a trailing one does not, as `end` moves at checked legs
// only.
double move_length(const Case& mount) {
    double seconds = 0;
    bool begun = false;
    double end = 0;
    for (const Leg& leg : mount.legs) {
        begun = begun || leg.checked;
        if (begun) {
            seconds += leg.seconds;
            if (leg.checked)
                end = seconds;
        }
    }
    return end;
}

double legs_length(const Case& mount) {
    double seconds = 0;
    for (const Leg& leg : mount.legs)
        seconds += leg.seconds;
    return seconds;
}

// The leg under way at `t`, if any.
const Leg* leg_at(const Case& mount, double t, double start) {
    double leg_start = start;
    for (const Leg& leg : mount.legs) {
        // The end is exclusive, so at a boundary the next leg applies and after the last there is
        // none. run() finds its boundaries by the same additions in the same order, so an event
        // there compares equal to the leg's start, without a rounding gap.
        if (t >= leg_start && t < leg_start + leg.seconds)
            return &leg;
        leg_start += leg.seconds;
    }
    return nullptr;
}

// Report brings new coordinates. MotionChange is observed with the old ones, marked as not newly
// reported. Begin and End call the check's own methods and are not observed.
enum class EventKind { Report, MotionChange, Begin, End };

struct Event {
    double t;
    EventKind kind;
};

} // namespace

// One second more than run() covers from its first moment to its last. The plain 4 s move gives 4
// + 4 + 4 + 0 + 1 = 13 s.
double span(const Case& mount) {
    return QUIET_BEFORE + legs_length(mount) + QUIET_AFTER + mount.lag + 1;
}

Outcome run(DirectionCheck& check, const Case& mount, const Variation& variation,
            Clock::time_point origin) {
    // This moment falls on `origin`. For a case with 3.2 s of earlier motion it is -7.2, so the
    // move itself starts 7.2 s after `origin`.
    const double first = -before_move(mount) - QUIET_BEFORE; // where the run starts
    const double legs_start = -before_move(mount);
    const double move_end = move_length(mount);
    // The lag is added so that the quiet time after the legs is also seen in full by the late
    // readings.
    const double last = legs_start + legs_length(mount) + QUIET_AFTER + mount.lag;
    const auto time_of = [&](double t) {
        return origin + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(t - first));
    };

    std::vector<Event> events;
    // Seeded from the variation, so a run with the same variation gets the same intervals and can
    // be repeated.
    std::mt19937 random(variation.seed);
    std::uniform_real_distribution<double> spread(-variation.interval_spread,
                                                  variation.interval_spread);
    // The spread has to stay below 1: the factor would otherwise reach 0 or less and time would
    // stop advancing. With a spread of 0 the readings are evenly spaced from the phase on.
    for (double t = first + variation.phase; t < last;
         t += mount.report_interval * (1 + spread(random)))
        events.push_back({t, EventKind::Report});
    double boundary = legs_start;
    for (const Leg& leg : mount.legs) {
        events.push_back({boundary, EventKind::MotionChange});
        boundary += leg.seconds;
    }
    // The end of the last leg is a change too: leg_at() finds nothing there, so the motion is
    // reported off.
    events.push_back({boundary, EventKind::MotionChange});
    if (mount.pier_flip_at >= 0)
        events.push_back({mount.pier_flip_at, EventKind::MotionChange});
    if (mount.slewing_at >= 0)
        events.push_back({mount.slewing_at, EventKind::MotionChange});
    // The check begins later than the mount does, by the time the confirmation took. That time
    // must be shorter than the move, or end() would be called before begin().
    events.push_back({variation.confirmation, EventKind::Begin});
    events.push_back({move_end, EventKind::End});
    // At the same time the motion's report first, then the link's begin or end; the stop's
    // end of the check comes before the driver reports the axis off.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.t != b.t)
            return a.t < b.t;
        const auto rank = [](EventKind kind) {
            return kind == EventKind::End ? 0 : kind == EventKind::MotionChange ? 1 : 2;
        };
        return rank(a.kind) < rank(b.kind);
    });

    DirectionReading now;
    now.kind = mount.kind;
    now.pier_side = mount.pier_side;
    // Gives the reading coordinates before the first event, without lag or jitter. They are not
    // marked as reported, and a case that reports only changes compares its first reading with
    // them.
    const Place initial = place_at(mount, first, legs_start);
    now.equatorial = initial.equatorial;
    if (mount.reports_horizontal)
        now.horizontal = initial.horizontal;

    Outcome outcome;
    int report = 0;
    for (const Event& event : events) {
        now.at = time_of(event.t);
        now.equatorial_reported = false;
        now.horizontal_reported = false;
        const Leg* leg = leg_at(mount, event.t, legs_start);
        // The motion is rebuilt for each event from the leg under way, so at most one axis is on
        // and a leg without a reported motion leaves both off.
        for (DirectionReading::Axis& axis : now.axes)
            axis.motion.reset();
        if (leg && leg->reported)
            now.axis(direction_of(*leg->reported).axis).motion = leg->reported;
        now.speed_limit = leg ? leg->speed_limit : DirectionCheck::FASTEST_ARCSEC_PER_S;
        // Once a goto or a flip has begun it holds to the end of the run. Any pier side other than
        // West turns to West.
        now.slewing = mount.slewing_at >= 0 && event.t >= mount.slewing_at;
        now.pier_side = mount.pier_flip_at >= 0 && event.t >= mount.pier_flip_at
                            ? (mount.pier_side == PierSide::West ? PierSide::East : PierSide::West)
                            : mount.pier_side;
        switch (event.kind) {
        case EventKind::Begin:
            // The check gets the moment the move was sent, time_of(0), beside the reading taken
            // when it was confirmed. The reading's coordinates are the last ones reported.
            check.begin({mount.expected, mount.sent, now.pier_side, mount.options}, now,
                        time_of(0));
            continue;
        case EventKind::End:
            check.end();
            continue;
        case EventKind::Report: {
            // The lag applies to coordinates alone; the motion above is that of the moment. With a
            // lag of 1.5 s, the reading at t = 1 shows the place at t = -0.5 while the mount
            // already reports the new move.
            Place place = place_at(mount, event.t - mount.lag, legs_start);
            // Alternates by reading, so 40 seconds of arc makes neighbouring readings differ by 80
            // with no net movement.
            const double jitter = (report++ % 2 == 0 ? 1 : -1) * mount.jitter_arcsec;
            place.equatorial.dec_degrees += jitter / 3600;
            place.equatorial.ra_hours += jitter / ARCSEC_PER_HOUR_OF_RA;
            place.horizontal.alt_degrees += jitter / 3600;
            place.horizontal.az_degrees += jitter / 3600;
            // Skips the observation altogether, leaving the earlier coordinates in `now`. A mount
            // at rest therefore brings no reading at all, however long it rests.
            if (mount.changes_only && now.equatorial &&
                std::abs(place.equatorial.dec_degrees - now.equatorial->dec_degrees) < 1e-5 &&
                std::abs(place.equatorial.ra_hours - now.equatorial->ra_hours) < 1e-6)
                continue;
            now.equatorial = place.equatorial;
            now.equatorial_reported = true;
            if (mount.reports_horizontal) {
                now.horizontal = place.horizontal;
                now.horizontal_reported = true;
            }
            break;
        }
        case EventKind::MotionChange:
            break;
        }
        const Verdict verdict = check.observe(now);
        if (verdict == Verdict::NotYet)
            continue;
        // Keeps the first verdict but counts the later ones, so that a test can tell if more than
        // one came. The loop goes on after a verdict so that the check still gets its end() and
        // the quiet time, which a following run on the same check relies on.
        if (++outcome.verdicts == 1) {
            outcome.verdict = verdict;
            outcome.at = event.t;
            if (verdict == Verdict::Mismatch)
                outcome.mismatch = check.mismatch();
        }
    }
    return outcome;
}

std::vector<Case> table() {
    std::vector<Case> rows;
    // Takes the row by value, so add(wrong) stores a copy and the same variable can be edited into
    // the next row. Whatever is not reset carries over, such as `within` and `sent` below. The
    // test looks rows up by name, so a renamed row must be renamed there too.
    const auto add = [&rows](Case row) {
        rows.push_back(std::move(row));
    };

    // The move as meant, and the real fault: a pier side's reversal set wrong, so that north
    // goes south, caught within 5 s at the centering rate.
    add(equatorial("north at centering", N, {move(N, 4, CENTERING)}, Verdict::AsAsked, N));
    {
        Case wrong = equatorial("a wrong pier-side reversal", N, {move(S, 4, -CENTERING)},
                                Verdict::Mismatch, S);
        wrong.sent = S;
        wrong.pier_side = PierSide::East;
        wrong.within = 5;
        wrong.went_as_meant = false;
        add(wrong);
        // Acceleration steps the rate and sends the move again (its axis off, then on).
        wrong.name = "a wrong pier-side reversal while acceleration steps the rate";
        wrong.legs = {move(S, 0.6, -CENTERING), move(S, 0.1, 0), move(S, 3, -FIND)};
        // move() has set the reported motion; clearing it makes the axis go off for 0.1 s. The leg
        // stays checked, so the three legs are one move of 3.7 s.
        wrong.legs[1].reported.reset();
        add(wrong);
    }
    {
        Case step = equatorial("a rate step mid-move", N,
                               {move(N, 0.6, CENTERING), move(N, 0.1, 0), move(N, 3, FIND)},
                               Verdict::AsAsked, N);
        step.legs[1].reported.reset();
        add(step);
    }
    {
        Case short_move =
            equatorial("a short move", N, {move(S, 0.5, -CENTERING)}, Verdict::NotYet);
        short_move.sent = S;
        // The mount did go the wrong way, though half a second is too short for a verdict: the two
        // are stated separately.
        short_move.went_as_meant = false;
        add(short_move);
        add(equatorial("a short move as meant", N, {move(N, 0.6, CENTERING)}, Verdict::NotYet));
        // The last reading came long before the move.
        Case quiet = equatorial("a short move after readings only of changes", N,
                                {move(N, 0.9, CENTERING)}, Verdict::NotYet);
        quiet.changes_only = true;
        add(quiet);
    }

    // Someone else's sync by 0.05° while north is held at the guide rate, either way.
    for (const auto& [name, jump] : {std::pair{"a sync north at the guide rate", 180.0},
                                     std::pair{"a sync south at the guide rate", -180.0}}) {
        Case sync = equatorial(name, N, {move(N, 10, SIDEREAL)}, Verdict::NotYet);
        // 180 seconds of arc is about what the sky's rate covers in 12 s, more than this whole 10
        // s move, so the jump outweighs the real motion whichever way it goes.
        sync.jumps = {{2.1, 0, jump}};
        add(sync);
    }
    {
        Case stated = equatorial("a sync north at a rate its label states (1x)", N,
                                 {move(N, 10, SIDEREAL)}, Verdict::NotYet);
        // Within one reading of 0.25 s the sky's rate covers about 4 seconds of arc, so a change
        // of 180 cannot come from a move at the stated limit.
        stated.legs[0].speed_limit = SIDEREAL;
        stated.jumps = {{2.1, 0, 180}};
        add(stated);
        // A driver that keeps its coordinates Ok while another client's goto runs.
        stated.name = "someone else's goto, faster than the rate stated";
        stated.legs = {move(N, 4, -FIND)};
        stated.legs[0].speed_limit = SIDEREAL;
        stated.jumps.clear();
        add(stated);
        stated.name = "a sync of both axes at centering";
        // New legs bring back the default speed limit, so this row is no longer bound to the sky's
        // rate. The jump is 1 degree in right ascension and 10 degrees south.
        stated.legs = {move(N, 4, CENTERING)};
        stated.jumps = {{0.6, 3600, -36000}};
        add(stated);
    }
    add(equatorial("the guide rate, after some seconds", N, {move(N, 10, SIDEREAL)},
                   Verdict::AsAsked, N));

    // Over the pole between two readings, on a mount that reports no pier side: the
    // declination falls from then on.
    {
        Case pole =
            equatorial("over the pole, no pier side", N, {move(N, 4, 6 * 3600)}, Verdict::NotYet);
        pole.pier_side = PierSide::Unknown;
        pole.equatorial.dec_degrees = 87;
        // At 6 degrees a second the mount goes from 87 to 93 in one interval, which reads as 87
        // again, and then falls to 81.
        pole.report_interval = 1;
        add(pole);
        pole.name = "towards the pole";
        pole.legs = {move(N, 4, CENTERING)};
        // At half a degree a second it reaches 90 after 3 s and ends at 90.5, read as 89.5.
        pole.equatorial.dec_degrees = 88.5;
        pole.report_interval = 0.25;
        add(pole);
    }

    // Coordinates that lag the motion: south for 3 s, stop, north 0.2 s later.
    for (const auto& [name, lag] : {std::pair{"readings 1 s late at 4 Hz", 1.0},
                                    std::pair{"readings 1.5 s late at 4 Hz", 1.5}}) {
        Case late =
            equatorial(name, N, {before(move(S, 3, -CENTERING)), still(0.2), move(N, 4, CENTERING)},
                       Verdict::AsAsked, N);
        late.lag = lag;
        add(late);
    }
    {
        Case late = equatorial("readings 1.5 s late, the north move short", N,
                               {before(move(S, 3, -CENTERING)), still(0.2), move(N, 1, CENTERING)},
                               Verdict::NotYet);
        late.lag = 1.5;
        add(late);
        // Seen settled in the readings, the move is judged at once.
        late.name = "an earlier move settled in the readings";
        // The south move ends at -1.2 and the readings show it from -0.95 on, so several of them
        // are at rest before the move begins.
        late.legs = {before(move(S, 3, -CENTERING)), still(1.2), move(N, 4, CENTERING)};
        late.lag = 0.25;
        late.verdict = Verdict::AsAsked;
        late.went = N;
        late.within = 1.8;
        add(late);
    }

    // An alt-az mount: up raises the altitude whatever the declination does.
    for (const auto& [name, az, dec] : {std::tuple{"alt-az pointing north", 0.0, -CENTERING},
                                        std::tuple{"alt-az pointing south", 180.0, CENTERING}}) {
        Case altaz = equatorial(name, N, {move(N, 4, dec)}, Verdict::AsAsked, N);
        altaz.kind = MountKind::AltAz;
        altaz.pier_side = PierSide::Unknown;
        altaz.reports_horizontal = true;
        altaz.horizontal = {60, az};
        // Altitude rises in both rows while declination falls in one and rises in the other, so a
        // verdict taken from declination would be wrong in the first.
        altaz.legs[0].alt = CENTERING;
        add(altaz);
    }
    {
        Case altaz = equatorial("alt-az, left lowers the azimuth", W, {move(W, 4, -CENTERING)},
                                Verdict::AsAsked, W);
        altaz.kind = MountKind::AltAz;
        altaz.pier_side = PierSide::Unknown;
        altaz.reports_horizontal = true;
        altaz.legs[0].az = -CENTERING;
        add(altaz);
        altaz.name = "alt-az without horizontal coordinates";
        altaz.expected = altaz.sent = N;
        // The new leg has no azimuth rate. Declination falls on a move north, yet without
        // horizontal coordinates that must not count as a mismatch.
        altaz.legs = {move(N, 4, -CENTERING)};
        altaz.reports_horizontal = false;
        altaz.verdict = Verdict::NotYet;
        add(altaz);
        altaz.name = "a mount of unknown kind";
        altaz.kind = MountKind::Unknown;
        add(altaz);
    }

    // East-west: right ascension falls as the mount turns west, and rises by the sky's rate
    // where it does not track, whatever it reports.
    add(equatorial("west at centering", W, {move(W, 4, -CENTERING)}, Verdict::AsAsked, W));
    // Leg rates are what the coordinates show, so the sky's rate is added to the mount's own turn.
    add(equatorial("east at centering, not tracking", E, {move(E, 4, CENTERING + SIDEREAL)},
                   Verdict::AsAsked, E));
    {
        Case wrong =
            equatorial("east goes west", E, {move(W, 4, -CENTERING)}, Verdict::Mismatch, W);
        wrong.sent = W;
        wrong.went_as_meant = false;
        add(wrong);
    }
    // The sky adds its full rate to right ascension and the move west takes part of it away: at
    // half the rate, half is left and it still rises; at the full rate nothing changes. Neither
    // may be called a mismatch.
    for (const auto& [name, rate] :
         {std::pair{"tracking suspended, west at half the sky's rate", SIDEREAL / 2},
          std::pair{"tracking suspended, west at the sky's rate", 0.0}}) {
        // Reported tracking, the mount lets the sky turn it: the change is the sky's less
        // the move's.
        add(equatorial(name, W, {move(W, 10, rate)}, Verdict::NotYet));
    }
    {
        Case wrap = equatorial("west across 0 h", W, {move(W, 4, -CENTERING)}, Verdict::AsAsked, W);
        // 0.05 h is 2700 seconds of arc, so at 1800 a second the reading passes from 0 h to 24 h
        // after 1.5 s.
        wrap.equatorial.ra_hours = 0.05;
        add(wrap);
    }

    // Jitter, and what is not a move by hand at all.
    {
        Case jitter = equatorial("jitter alone", N, {move(N, 15, 0)}, Verdict::NotYet);
        jitter.jitter_arcsec = 40;
        add(jitter);
        jitter.name = "jitter on a real move";
        jitter.legs = {move(N, 4, CENTERING)};
        jitter.jitter_arcsec = 4;
        jitter.verdict = Verdict::AsAsked;
        add(jitter);
        // 60 seconds of arc the wrong way, gathered over a minute, must not add up to a mismatch.
        add(equatorial("a drift over a long hold", N, {move(N, 60, -1)}, Verdict::NotYet));
    }
    {
        Case flip =
            equatorial("a flip during the move", N, {move(N, 4, CENTERING)}, Verdict::NotYet);
        flip.pier_flip_at = 0.5;
        add(flip);
        flip.name = "a goto during the move";
        // A negative time turns the flip off again, so this row has the goto alone.
        flip.pier_flip_at = -1;
        flip.slewing_at = 0.5;
        add(flip);
    }
    return rows;
}

} // namespace direction_cases
