#include "mount/shown_change.h"

#include "indi/indi_session.h"

#include <cmath>

namespace {

// Past this a number of seconds is no coordinate: compared as it is.
constexpr double MAX_SHOWN_UNITS = 1e12;

// Whether two values of a coordinate, in hours or degrees, show the same to the second; a
// value that is no finite number shows as itself.
bool same_when_shown(double a, double b) {
    if (std::isfinite(a) && std::isfinite(b) && std::abs(a) < MAX_SHOWN_UNITS &&
        std::abs(b) < MAX_SHOWN_UNITS)
        return std::llround(a * 3600.0) == std::llround(b * 3600.0);
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool same_when_shown(const std::optional<SkyPosition>& a, const std::optional<SkyPosition>& b) {
    if (!a || !b)
        return !a && !b;
    return same_when_shown(a->ra_hours, b->ra_hours) &&
           same_when_shown(a->dec_degrees, b->dec_degrees);
}

} // namespace

bool ShownChange::shows_otherwise(const MountState& mount, std::optional<Milliseconds> round_trip,
                                  const LinkHealthReport& health, unsigned changes) const {
    constexpr unsigned FIGURES =
        MountState::Position | MountState::HorizontalPosition | IndiSession::ROUND_TRIP_MEASURED;
    if ((changes & ~FIGURES) != 0)
        return true;
    return !same_when_shown(mount.position(), position_) || round_trip != round_trip_ ||
           !(health == health_);
}

void ShownChange::given(const MountState& mount, std::optional<Milliseconds> round_trip,
                        const LinkHealthReport& health) {
    position_ = mount.position();
    round_trip_ = round_trip;
    health_ = health;
}
