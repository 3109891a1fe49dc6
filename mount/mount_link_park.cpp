// The link's park room: parking and unparking asked from the window, each a step of the
// link's thread like any command, and the park under way followed on the session until the
// mount reports it settled. park.h holds the rules; MountState the park itself.

#include "mount/indi_commands.h"
#include "mount/mount_link.h"
#include "mount/park.h"

namespace {

using Answer = IndiSession::Answer;

const QString NO_PARK_TEXT = QStringLiteral("the mount's driver has no park");
const QString DRIVER_OFFLINE_TEXT = QStringLiteral("driver not connected to the mount");
const QString NO_ANSWER_TEXT = QStringLiteral("no answer from the mount");
const QString BROKEN_OFF_TEXT = QStringLiteral("broken off before the mount answered");
const QString ABORT_UNCONFIRMED_TEXT =
    QStringLiteral("the abort went out, but the mount did not confirm it");
const QString STILL_UNDER_WAY_TEXT = QStringLiteral("the mount still reports its park under way");

QString ended_otherwise(const MountState& mount, bool parking) {
    if (!mount.last_message().isEmpty())
        return mount.last_message();
    return parking ? QStringLiteral("the mount did not park")
                   : QStringLiteral("the mount did not unpark");
}

} // namespace

void MountLink::park(bool parking) {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_.request_park(parking);
    after_request_locked();
}

void MountLink::abort_park() {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_.request_abort_park();
    after_request_locked();
}

void MountLink::park_step(Step& step) {
    const bool parking = step.parking;
    const MountState& mount = session_.mount();
    // Without the session nothing tells what the mount's park is: not sent.
    if (session_.phase() != IndiSession::Phase::Ready)
        return emit park_failed(parking, QString());
    if (mount.park_state() == ParkState::NoPark)
        return emit park_failed(parking, NO_PARK_TEXT);
    if (mount.connected() == false)
        return emit park_failed(parking, DRIVER_OFFLINE_TEXT);
    park_followed_.reset();
    const Answer answer =
        answer_command(step, park::park_xml(proxy_->device_name(), parking),
                       CommandCheck::park(parking), parking ? "a park" : "an unpark",
                       {[&] {
                            // Taken: Busy on the way, else done at once.
                            switch (park::progress(parking, mount.park_state())) {
                            case park::Progress::UnderWay:
                                park_followed_ = parking;
                                emit park_under_way(parking);
                                return;
                            case park::Progress::Done:
                                emit park_done(parking);
                                return;
                            case park::Progress::Failed:
                                emit park_failed(parking, ended_otherwise(mount, parking));
                                return;
                            }
                        },
                        [&](const QString& reason) { emit park_failed(parking, reason); },
                        [&] { emit park_failed(parking, NO_ANSWER_TEXT); },
                        {}});
    // By a stop, or the abort, whose own reports follow.
    if (answer == Answer::Interrupted)
        emit park_failed(parking, BROKEN_OFF_TEXT);
}

void MountLink::follow_park(unsigned changes) {
    if (!park_followed_ || (changes & (MountState::Park | IndiSession::PHASE_CHANGED)) == 0)
        return;
    const bool parking = *park_followed_;
    switch (park::progress(parking, session_.mount().park_state())) {
    case park::Progress::UnderWay:
        return;
    case park::Progress::Done:
        park_followed_.reset();
        emit park_done(parking);
        return;
    case park::Progress::Failed:
        park_followed_.reset();
        emit park_failed(parking, ended_otherwise(session_.mount(), parking));
        return;
    }
}

void MountLink::abort_park_step() {
    // How the park ends is the abort's to tell now.
    park_followed_.reset();
    switch (end_motion(indi_commands::abort_xml(proxy_->device_name()), CommandCheck::abort(),
                       &EkosMountProxy::abort_motion, "abort of the park")) {
    case Ending::ConfirmedByMount:
        break;
    case Ending::Delivered:
        return emit park_abort_failed(ABORT_UNCONFIRMED_TEXT);
    case Ending::Failed:
        return emit park_abort_failed(QString());
    case Ending::Interrupted:
        return; // the link is ending
    }
    // The driver's Ok to the abort comes with its park's end, or just after it.
    const Answer ended =
        session_.wait_until([this] { return !park::under_way(session_.mount().park_state()); },
                            Clock::now() + COMMAND_ANSWER_LIMIT);
    if (ended == Answer::Confirmed)
        emit park_aborted();
    else if (ended != Answer::Interrupted)
        emit park_abort_failed(STILL_UNDER_WAY_TEXT);
}
