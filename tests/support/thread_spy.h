#pragma once

// A signal spy for a signal emitted on another thread, a link's: QSignalSpy takes each
// emission on the thread that emits it, where it races with the test's own reads. This one
// takes them in on the thread that made it, through that thread's event loop, as the window
// does. It reads as a QSignalSpy: a list of each emission's arguments, and wait().

#include <QList>
#include <QObject>
#include <QTest>
#include <QVariant>
#include <type_traits>

class ThreadSpy : public QObject, public QList<QList<QVariant>> {
public:
    template <typename Sender, typename... Args>
    ThreadSpy(const Sender* sender, void (Sender::*signal)(Args...)) {
        QObject::connect(
            sender, signal, this,
            [this](Args... args) {
                append(QList<QVariant>{QVariant::fromValue(std::decay_t<Args>(args))...});
            },
            Qt::QueuedConnection);
    }

    // True once another emission has come, within `timeout_ms`.
    bool wait(int timeout_ms = 5000) {
        const int before = size();
        return QTest::qWaitFor([&] { return size() > before; }, timeout_ms);
    }
};
