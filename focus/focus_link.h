#pragma once

// The one owner of the link to the focuser, a device of its own on its own INDI session (the
// mount's server or another): the wheel's notches go to it while the user focuses, sized by
// FocusStepSizer, and run on its thread, in order, so that the capture worker never waits on
// the network. Each move is confirmed by the driver (Ok, at once or after Busy), refused in
// the driver's words (Alert), or refused before it is sent where it would pass either end.
// A move the focuser may still be making when control ends, or the program, is aborted and
// the abort confirmed. Owned and stopped as the mount link is: one mutex, one wake, one quit.

#include "focus/focus_steps.h"
#include "focus/focuser_check.h"
#include "focus/focuser_snapshot.h"
#include "mount/focus_requests.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class FocusInputGate;
class IndiSession;
class WakeEvent;

class FocusLink : public QObject, public FocusRequests {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    // A start waits this long for the focuser's first definitions.
    static constexpr std::chrono::milliseconds CHECK_LIMIT{5000};
    // The driver's answer to a direction or an abort.
    static constexpr std::chrono::milliseconds ANSWER_LIMIT{2000};
    // A move's Ok: a focuser crossing its range takes its time.
    static constexpr std::chrono::milliseconds MOVE_LIMIT{60000};
    // How long the program's end waits for the abort to be confirmed.
    static constexpr std::chrono::milliseconds EXIT_ABORT_LIMIT{3000};

    // `gate`: the lock against bumps, which outlives the link.
    explicit FocusLink(FocusInputGate& gate, QObject* parent = nullptr);
    // Stops the thread at once; see finish() for a last abort.
    ~FocusLink() override;
    FocusLink(const FocusLink&) = delete;
    FocusLink& operator=(const FocusLink&) = delete;

    // Thread-safe; each returns at once.
    void focus_step(int step, TimePoint time) override;
    void set_focusing(bool on) override;
    void set_options(const FocusOptions& options);
    // Points the link at a server and focuser, opens the session and checks the focuser;
    // focuser_checked() follows.
    void check_focuser(const QString& host, int port, const QString& device_name);
    // Control mode has ended (the user, the mouse gone): notches not sent yet go nowhere,
    // and a move the focuser may still be making is aborted.
    void end_control();

    // For the program's end: end_control(), then waits at most `limit` for the abort's
    // answer and stops the thread. True when nothing is owed any more.
    bool finish(std::chrono::milliseconds limit = EXIT_ABORT_LIMIT);

    FocuserSnapshot snapshot() const;
    // The same, for the one who follows focuser_changed(): once taken, the next change
    // emits it again.
    FocuserSnapshot take_snapshot();

signals:
    void focusing_changed(bool on);
    void focuser_checked(const FocuserCheck& check);
    // The driver confirmed a move of `steps` (signed: + out).
    void focus_moved(int steps);
    // A move did not reach the focuser, or the driver refused it: `reason` says why.
    void focus_step_failed(const QString& reason);
    // A move that would pass either end of the focuser: refused before it was sent.
    void focus_at_limit(const QString& reason);
    void focus_aborted();
    void focus_abort_failed(const QString& reason);
    // The session or the focuser changed: take_snapshot() tells how.
    void focuser_changed();

private:
    struct CheckRequest {
        QString host;
        int port = 0;
        QString device;
    };

    void run();
    void run_check(const CheckRequest& request);
    void run_move(int steps);
    void run_abort();
    // Follows the session until a request comes or the session has something due.
    void follow_session();
    void publish();
    template <typename Apply> auto under_lock(Apply&& apply) {
        std::lock_guard<std::mutex> lock(mutex_);
        return apply();
    }

    FocusInputGate& gate_;
    const std::unique_ptr<WakeEvent> requests_;
    const std::unique_ptr<WakeEvent> interrupt_;
    const std::unique_ptr<IndiSession> session_;

    mutable std::mutex mutex_;
    std::condition_variable settled_;
    bool quit_ = false;
    FocusOptions options_;
    FocusStepSizer sizer_;
    int pending_steps_ = 0;
    std::optional<CheckRequest> check_;
    bool abort_wanted_ = false;
    // The link's thread is sending an abort or a move now.
    bool busy_ = false;
    // A move of ours went out and its end is not known: the end of control aborts it.
    bool move_open_ = false;
    FocuserSnapshot snapshot_;
    bool snapshot_announced_ = false;
    std::thread thread_;
};
