#pragma once

// A stand-in for an INDI server with one focuser behind it, on 127.0.0.1: the focuser has
// the properties a test gives it (absolute, relative with its direction, timed), answers each
// move as told (Ok at once, Busy then Ok, Busy until aborted, Alert with words, nothing), and
// keeps every command a client sent, in order.

#include "tests/support/indi/scripted_indi_server.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

class FakeFocuserServer {
public:
    enum class Kind { Absolute, Relative, Timed };
    enum class Answer { Ok, BusyThenOk, BusyUntilAborted, Alert, Nothing };

    static constexpr char DEVICE[] = "Fake Focuser";
    static constexpr int MAX = 1000;

    FakeFocuserServer(Kind kind, Answer answer, int position = 500);
    ~FakeFocuserServer();

    int port() const { return server_->port(); }
    // "NAME member=value ..." of each new...Vector received.
    QStringList commands() const;
    int position() const { return position_.load(); }

private:
    void serve(int fd, ScriptedIndiServer& server);
    QByteArray definitions() const;

    const Kind kind_;
    const Answer answer_;
    std::atomic<int> position_;
    mutable std::mutex mutex_;
    QStringList commands_;
    std::unique_ptr<ScriptedIndiServer> server_;
};
