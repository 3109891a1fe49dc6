#include "mount/link_health.h"

namespace {

std::chrono::milliseconds whole(LinkHealth::Duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration +
                                                                 LinkHealth::Duration(0.5));
}

} // namespace

bool LinkHealth::round_trip_measured(Duration smoothed, TimePoint now) {
    const bool was_poor = poor();
    round_trip_ = smoothed;
    // Judged in the whole milliseconds the window shows: a warning never names a round trip
    // that is not over its limit.
    const Duration shown(whole(smoothed));
    const Duration limit(limits_.round_trip);
    if (shown > limit)
        round_trip_poor_ = true;
    else if (shown <= limit * GOOD_AGAIN_SHARE)
        round_trip_poor_ = false;
    if (slow_stop_) {
        if (round_trip_poor_ || shown > limit * GOOD_AGAIN_SHARE)
            good_since_.reset();
        else if (!good_since_)
            good_since_ = now;
        else if (now - *good_since_ >= SLOW_STOP_FORGOTTEN_AFTER)
            slow_stop_.reset();
    }
    return settle(was_poor);
}

bool LinkHealth::stop_confirmed(Duration took, TimePoint) {
    const bool was_poor = poor();
    if (took > Duration(limits_.stop)) {
        slow_stop_ = took;
        good_since_.reset();
    } else {
        slow_stop_.reset();
    }
    return settle(was_poor);
}

LinkHealthReport LinkHealth::report() const {
    LinkHealthReport report;
    if (round_trip_)
        report.round_trip = whole(*round_trip_);
    if (slow_stop_)
        report.stop_took = whole(*slow_stop_);
    // The round trip first: it is what the link is like now.
    if (round_trip_poor_)
        report.cause = LinkHealthReport::Cause::RoundTrip;
    else if (slow_stop_)
        report.cause = LinkHealthReport::Cause::SlowStop;
    return report;
}
