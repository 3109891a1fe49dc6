/*
 * Feeds the mount's reports to the direction check and passes its verdicts on to the two report
 * callbacks. A confirmed move may start a check, a later step that ends or replaces the move stops
 * it, and session changes in between may bring the verdict. The callbacks run inside
 * session_changed, so both must be set.
 */
#include "mount/direction_feature.h"

#include "platform/diagnostics.h"

#include <utility>

namespace {

using Kind = LinkSchedule::Step::Kind;

} // namespace

DirectionFeature::DirectionFeature(Reports reports)
    : reports_(std::move(reports)) {}

void DirectionFeature::step_begins(Kind kind) {
    // These kinds leave a move running; a kind added to the schedule later ends the check unless
    // it is named here.
    if (kind == Kind::ToggleTracking || kind == Kind::SelectRate || kind == Kind::StepRateUp ||
        kind == Kind::ReadMotion)
        return;
    check_.end();
    if (kind == Kind::CheckMount)
        check_.forget();
}

void DirectionFeature::move_confirmed(Motion wanted, Motion sent, const MotionOptions& options,
                                      const MountState& mount, TimePoint sent_at) {
    const PierSide pier_side = mount.pier_side();
    // For a move that cannot be checked nothing starts. The reading carries no change bits because
    // it is a snapshot, not a report.
    if (direction_checkable(wanted, options, pier_side))
        check_.begin({expected_motion(wanted, options), sent, pier_side, options},
                     direction_reading(mount, MountState::NothingChanged, Clock::now()), sent_at);
}

void DirectionFeature::session_changed(const MountClient& client, unsigned changes, TimePoint now) {
    // What the mount did before a move tells the check which readings are the move's own:
    // it follows every report, whether a move is checked or not.
    constexpr unsigned FOLLOWED = MountState::Position | MountState::HorizontalPosition |
                                  MountState::Motion | MountState::Guide | MountState::Pier |
                                  MountState::Park | MountState::Kind | MountState::SlewRate |
                                  MountState::Presence;
    if ((changes & FOLLOWED) == 0)
        return;
    switch (check_.observe(direction_reading(client.mount(), changes, now))) {
    case DirectionCheck::Verdict::NotYet:
        return;
    case DirectionCheck::Verdict::AsAsked:
        reports_.as_asked();
        return;
    case DirectionCheck::Verdict::Mismatch: {
        // A copy, because mismatch() hands out a const record and the server and device are filled
        // in here. Without a session target the server stays empty.
        DirectionMismatch mismatch = check_.mismatch();
        if (client.session().target())
            mismatch.server = client.session().target()->server();
        mismatch.device = client.device_name();
        print_line(QStringLiteral("The mount went %1 for a move meant %2 (sent %3)")
                       .arg(motion_text(mismatch.went), motion_text(mismatch.asked),
                            motion_text(mismatch.sent)));
        reports_.mismatch(mismatch);
        return;
    }
    }
}
