#include "mount/health_feature.h"

#include "platform/diagnostics.h"

#include <algorithm>
#include <utility>

namespace {

LinkHealth::Limits limits_of(const MotionOptions& options) {
    return {options.poor_link_round_trip, options.poor_link_stop};
}

} // namespace

HealthFeature::HealthFeature(Reports reports)
    : reports_(std::move(reports)) {}

void HealthFeature::stop_confirmed(std::optional<TimePoint> axes_off_at,
                                   const MotionOptions& options, TimePoint now) {
    const std::optional<TimePoint> asked = std::exchange(stop_asked_at_, std::nullopt);
    if (!asked)
        return;
    health_.set_limits(limits_of(options));
    // Until the axes were reported off: a timed guide pulse that runs on after them ends by
    // itself, and its length says nothing of the link.
    const TimePoint ended = std::clamp(axes_off_at.value_or(now), *asked, now);
    // The stop's time may be the news of a link that stays poor, too.
    tell(health_.stop_confirmed(ended - *asked, now));
}

void HealthFeature::session_changed(const MountClient& client, unsigned changes,
                                    const MotionOptions& options, TimePoint now) {
    if ((changes & IndiSession::ROUND_TRIP_MEASURED) == 0)
        return;
    const std::optional<RoundTripEstimate::Duration> smoothed =
        client.session().round_trip().smoothed();
    if (!smoothed)
        return;
    health_.set_limits(limits_of(options));
    if (health_.round_trip_measured(*smoothed, now))
        tell(true);
}

void HealthFeature::tell(bool turned) {
    const LinkHealthReport report = health_.report();
    if (turned && report.poor()) {
        print_line(
            report.cause == LinkHealthReport::Cause::RoundTrip
                ? QStringLiteral("Poor link: round trip %1 ms").arg(report.round_trip.count())
                : QStringLiteral("Poor link: a stop took %1 ms to be confirmed")
                      .arg(report.stop_took.count()));
    } else if (turned) {
        print_line(
            QStringLiteral("Link good again: round trip %1 ms").arg(report.round_trip.count()));
    }
    reports_(report, turned);
}
