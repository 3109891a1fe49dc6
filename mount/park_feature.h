#pragma once

// Parking and unparking asked from the window, as a feature of the link (park.h holds the
// rules, MountState the park itself): each is a step of the link's thread like any command,
// and a park under way is followed on the session until the mount reports it settled. The
// link's thread alone calls it.

#include "indi/mount_client.h"

#include <QString>
#include <functional>
#include <optional>

class ParkFeature {
public:
    // How its news is told.
    struct Reports {
        // The driver took the park (`parking`) or the unpark and reports it under way (Busy).
        std::function<void(bool parking)> under_way;
        // The mount reports itself parked, or unparked, as asked.
        std::function<void(bool parked)> done;
        // Not reached (`reason` empty), refused, or ended otherwise, with the driver's words
        // or ours.
        std::function<void(bool parking, const QString& reason)> failed;
        // The abort of a park: the mount reports it no longer under way; or not.
        std::function<void()> aborted;
        std::function<void(const QString& reason)> abort_failed;
    };

    explicit ParkFeature(Reports reports);

    // A Park step: sends the park (`parking`) or the unpark and tells what came of it. The
    // client's answer, Interrupted where a stop or the abort broke it off.
    MountAnswer park(MountClient& client, bool parking);
    // An AbortPark step: the driver's abort, confirmed once the mount's park is no longer
    // under way.
    void abort(MountClient& client);
    // The session's news, `changes` as its bits tell them: the end of a park under way.
    void session_changed(const MountClient& client, unsigned changes);

private:
    const Reports reports_;
    std::optional<bool> followed_; // a park under way (true), or an unpark
};
