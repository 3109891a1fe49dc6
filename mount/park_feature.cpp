/*
 * Sends a park, an unpark or an abort through the mount client and tells the outcome through the
 * report callbacks. A request that the driver took but has not finished is remembered in
 * followed_, and later session updates are checked against it until the park settles. An abort
 * drops that memory first, so that the end is told once, by the abort alone.
 */
#include "mount/park_feature.h"

#include "mount/park.h"

#include <utility>

namespace {

using Answer = MountAnswer::Kind;

const QString NO_PARK_TEXT = QStringLiteral("the mount's driver has no park");
const QString DRIVER_OFFLINE_TEXT = QStringLiteral("driver not connected to the mount");
const QString NO_ANSWER_TEXT = QStringLiteral("no answer from the mount");
const QString BROKEN_OFF_TEXT = QStringLiteral("broken off before the mount answered");
const QString ABORT_UNCONFIRMED_TEXT =
    QStringLiteral("the abort went out, but the mount did not confirm it");
const QString STILL_UNDER_WAY_TEXT = QStringLiteral("the mount still reports its park under way");

// The driver's last message wins; our own words stand in only when it is empty.
QString ended_otherwise(const MountState& mount, bool parking) {
    if (!mount.last_message().isEmpty())
        return mount.last_message();
    return parking ? QStringLiteral("the mount did not park")
                   : QStringLiteral("the mount did not unpark");
}

} // namespace

// All five callbacks must be set: they are called unchecked, and an empty std::function throws
// std::bad_function_call.
ParkFeature::ParkFeature(Reports reports)
    : reports_(std::move(reports)) {}

MountAnswer ParkFeature::park(MountClient& client, bool parking) {
    const MountState& mount = client.mount();
    // Without the session nothing tells what the mount's park is: not sent.
    if (!client.ready()) {
        reports_.failed(parking, QString());
        return {Answer::Failed};
    }
    // park::progress() counts NoPark as under way, so a park let through here could be followed
    // without an end.
    if (mount.park_state() == ParkState::NoPark) {
        reports_.failed(parking, NO_PARK_TEXT);
        return {Answer::Refused};
    }
    if (mount.connected() == false) {
        reports_.failed(parking, DRIVER_OFFLINE_TEXT);
        return {Answer::Refused};
    }
    // Cleared only now, so that a request turned down above leaves an earlier park still followed.
    followed_.reset();
    const MountAnswer answer = client.park(parking);
    switch (answer.kind) {
    case Answer::Confirmed:
        // Taken: Busy on the way, else done at once.
        switch (park::progress(parking, mount.park_state())) {
        case park::Progress::UnderWay:
            // Keeps the direction asked, since the same state ends the two differently: Parked is
            // Done for true and Failed for false.
            followed_ = parking;
            reports_.under_way(parking);
            break;
        case park::Progress::Done:
            reports_.done(parking);
            break;
        case park::Progress::Failed:
            reports_.failed(parking, ended_otherwise(mount, parking));
            break;
        }
        break;
    case Answer::Refused:
        reports_.failed(parking, answer.reason());
        break;
    case Answer::NoAnswer:
        reports_.failed(parking, NO_ANSWER_TEXT);
        break;
    case Answer::Interrupted:
        // By a stop, or the abort, whose own reports follow.
        reports_.failed(parking, BROKEN_OFF_TEXT);
        break;
    default:
        reports_.failed(parking, QString()); // the session ended before an answer
        break;
    }
    // The client's answer, not the outcome told: Confirmed even where the park had settled the
    // other way.
    return answer;
}

void ParkFeature::session_changed(const MountClient& client, unsigned changes) {
    // Tests whether anything is followed, not its value: a followed unpark holds false and still
    // passes.
    if (!followed_ || (changes & (MountState::Park | IndiSession::PHASE_CHANGED)) == 0)
        return;
    const bool parking = *followed_;
    switch (park::progress(parking, client.mount().park_state())) {
    case park::Progress::UnderWay:
        return;
    case park::Progress::Done:
        // Reset so that a further Park update does not tell the same end again.
        followed_.reset();
        reports_.done(parking);
        return;
    case park::Progress::Failed:
        followed_.reset();
        reports_.failed(parking, ended_otherwise(client.mount(), parking));
        return;
    }
}

void ParkFeature::abort(MountClient& client) {
    // How the park ends is the abort's to tell now.
    followed_.reset();
    const MountAnswer answer = client.abort();
    switch (answer.kind) {
    case Answer::Confirmed:
        break;
    case Answer::Delivered:
        return reports_.abort_failed(ABORT_UNCONFIRMED_TEXT);
    case Answer::Interrupted:
        return; // the link is ending
    default:
        return reports_.abort_failed(QString());
    }
    // The driver's Ok to the abort comes with its park's end, or just after it.
    const MountAnswer ended =
        client.wait_until([&] { return !park::under_way(client.mount().park_state()); },
                          MountClient::Clock::now() + MountClient::COMMAND_ANSWER_LIMIT);
    // Confirmed means only that the park is no longer Busy, so a mount that got as far as Parked
    // counts as aborted too.
    if (ended.is(Answer::Confirmed))
        reports_.aborted();
    else if (!ended.is(Answer::Interrupted))
        reports_.abort_failed(STILL_UNDER_WAY_TEXT);
}
