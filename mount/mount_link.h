#pragma once

// The one owner of the link to the mount: every command of the program goes through it and
// runs on its thread, in order, so that no caller ever waits on the network. It keeps the
// promise that every motion ends with a stop confirmed by the mount itself (LinkSchedule
// holds the rules), and tells what the mount really got through its signals.

#include "mount/link_schedule.h"
#include "mount/mount_requests.h"
#include "mount/wake_event.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class EkosMountProxy;

class MountLink : public QObject, public MountRequests {
    Q_OBJECT

public:
    // How long the program goes on trying to confirm a stop after the user has asked it
    // to end, before it ends anyway.
    static constexpr std::chrono::milliseconds EXIT_STOP_LIMIT{3000};

    // `proxy` is used on the link's thread only, from now until the link is destroyed.
    explicit MountLink(EkosMountProxy& proxy, QObject* parent = nullptr);
    // Stops the thread at once, breaking off what it does; see finish() for a last stop.
    ~MountLink() override;

    MountLink(const MountLink&) = delete;
    MountLink& operator=(const MountLink&) = delete;

    // Thread-safe; each returns at once.
    void move(Motion motion) override;
    void stop() override;
    void toggle_tracking() override;
    void step_slew_rate(int step) override;
    // Points the link at a server and mount, then asks for the mount's slew rates;
    // slew_rates_ready() follows. Nothing that could move the mount goes out before a
    // stop that the server does not have yet; the discovery may.
    void discover(const QString& host, int port, const QString& device_name);
    void cancel_discovery();

    // For the program's end: asks for the stop if the mount may be moving and waits, at
    // most `limit`, until the mount confirms it; then stops the thread. True when no stop
    // is owed any more.
    bool finish(std::chrono::milliseconds limit = EXIT_STOP_LIMIT);
    // True while a stop is under way or not yet confirmed.
    bool stop_pending() const;

signals:
    // The server has the move.
    void direction_changed(const QString& text);
    // The move did not reach the server (after its retries).
    void move_failed(const QString& text);
    // A stop is under way; then either confirmed, or not yet (the link keeps trying).
    void stop_under_way();
    void stop_unconfirmed();
    void stop_confirmed();
    void tracking_changed(bool is_tracking);
    void tracking_failed(bool was_tracking);
    void slew_rate_changed(const QString& label);
    void slew_rate_failed(const QString& label);
    // Discovery has ended (from the server or with the default rates): the current rate.
    void slew_rates_ready(const QString& label);

private:
    using Step = LinkSchedule::Step;
    using Clock = LinkSchedule::Clock;

    void run();
    void run_step(Step& step);
    void report(LinkSchedule::StopReport report);
    // With the mutex held: after a request, breaks off the running step if it must yield.
    void after_request_locked();

    EkosMountProxy& proxy_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable settled_;
    LinkSchedule schedule_;
    std::optional<Step> running_;
    // Reports from requests, emitted by the link's thread so that all of them keep order.
    std::vector<LinkSchedule::StopReport> request_reports_;
    bool quit_ = false;
    // Breaks off the step under way, through every socket wait of the proxy.
    WakeEvent interrupt_;
    std::thread thread_;
};
