// The lock against bumps on made-up requests and a made-up clock: what it lets through,
// when it comes on by itself (never while a move is held, counted from the last request),
// and the gesture that finds it come by itself meanwhile.

#include "mount/input_lock.h"

#include <QtTest>

namespace {

// A request at its time: 'A' the time after which the lock comes by itself (`ms`), 'M' a
// move, 'T' a tracking change or rate step, 'S' a stop, 'L' the gesture, begun `ms` before,
// 'C' the link's look at the clock.
struct Act {
    char kind;
    int at_ms;
    int ms = 0;
};

const auto START = InputLock::Clock::time_point(std::chrono::hours(1000));

InputLock::TimePoint at(int ms) {
    return START + std::chrono::milliseconds(ms);
}

} // namespace

Q_DECLARE_METATYPE(Act)

class InputLockTest : public QObject {
    Q_OBJECT

private slots:
    void requests_and_the_lock_data();
    void requests_and_the_lock();
};

void InputLockTest::requests_and_the_lock_data() {
    QTest::addColumn<QVector<Act>>("acts");
    // "ok"/"refused" for each move and change, "locked"/"unlocked" for each gesture and for
    // a look at the clock that locked, "-" for one that did not.
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("due_ms"); // when it would lock by itself after all that; -1: never

    QTest::newRow("off: never by itself")
        << QVector<Act>{{'A', 0, 0}, {'C', 100000}} << QStringList{"-"} << -1;
    QTest::newRow("by itself once due, not before")
        << QVector<Act>{{'A', 0, 1000}, {'C', 999}, {'C', 1000}} << QStringList{"-", "locked"}
        << -1;
    QTest::newRow("each request puts it off")
        << QVector<Act>{{'A', 0, 1000}, {'T', 500}, {'C', 1499}, {'C', 1500}}
        << QStringList{"ok", "-", "locked"} << -1;
    QTest::newRow("never while a move is held; counted from its stop")
        << QVector<Act>{{'A', 0, 1000}, {'M', 100}, {'C', 50000}, {'S', 50000}, {'C', 50999}}
        << QStringList{"ok", "-", "-"} << 51000;
    QTest::newRow("locked: moves and changes refused; unlocked: let through")
        << QVector<Act>{{'L', 0}, {'M', 10}, {'T', 20}, {'S', 30}, {'L', 40}, {'M', 50}}
        << QStringList{"locked", "refused", "refused", "unlocked", "ok"} << -1;
    QTest::newRow("unlocking starts the wait afresh")
        << QVector<Act>{{'A', 0, 1000}, {'C', 1000}, {'L', 5000}, {'C', 5999}}
        << QStringList{"locked", "unlocked", "-"} << 6000;
    QTest::newRow("locking during a held move ends the hold")
        << QVector<Act>{{'A', 0, 1000}, {'M', 0}, {'L', 100}, {'L', 200}}
        << QStringList{"ok", "locked", "unlocked"} << 1200;
    QTest::newRow("come by itself during the gesture: it stays on")
        << QVector<Act>{{'A', 0, 1000}, {'C', 1000}, {'L', 1500, 2000}, {'M', 1600}}
        << QStringList{"locked", "locked", "refused"} << -1;
    QTest::newRow("come by itself at the gesture's press: it stays on")
        << QVector<Act>{{'A', 0, 1000}, {'C', 1000}, {'L', 3000, 2000}}
        << QStringList{"locked", "locked"} << -1;
    QTest::newRow("come by itself before the gesture began: the gesture unlocks")
        << QVector<Act>{{'A', 0, 1000}, {'C', 1000}, {'L', 3001, 2000}, {'M', 3100}}
        << QStringList{"locked", "unlocked", "ok"} << -1;
    QTest::newRow("kept on by one gesture, unlocked by the next")
        << QVector<Act>{{'A', 0, 1000}, {'C', 1000}, {'L', 1500, 2000}, {'L', 5000, 2000}}
        << QStringList{"locked", "locked", "unlocked"} << 6000;
    QTest::newRow("the same choice again keeps the wait")
        << QVector<Act>{{'A', 0, 1000}, {'A', 900, 1000}} << QStringList{} << 1000;
    QTest::newRow("a new choice counts from when it was made")
        << QVector<Act>{{'A', 0, 1000}, {'A', 900, 2000}} << QStringList{} << 2900;
}

void InputLockTest::requests_and_the_lock() {
    QFETCH(QVector<Act>, acts);
    QFETCH(QStringList, log);
    QFETCH(int, due_ms);

    InputLock lock(START);
    QStringList got;
    const auto admitted = [](bool ok) {
        return ok ? QStringLiteral("ok") : "refused";
    };
    for (const Act& act : acts) {
        const InputLock::TimePoint now = at(act.at_ms);
        switch (act.kind) {
        case 'A':
            lock.set_auto_lock_after(std::chrono::milliseconds(act.ms), now);
            break;
        case 'M':
            got << admitted(lock.admit_move(now));
            break;
        case 'T':
            got << admitted(lock.admit(now));
            break;
        case 'S':
            lock.stopped(now);
            break;
        case 'L':
            got << (lock.toggle(now, now - std::chrono::milliseconds(act.ms)) ? "locked"
                                                                              : "unlocked");
            break;
        case 'C':
            got << (lock.lock_if_due(now) ? "locked" : "-");
            break;
        }
    }
    QCOMPARE(got, log);
    const std::optional<InputLock::TimePoint> due = lock.auto_lock_due();
    if (due_ms < 0)
        QVERIFY(!due);
    else
        QCOMPARE(due, std::optional(at(due_ms)));
}

QTEST_APPLESS_MAIN(InputLockTest)
#include "test_input_lock.moc"
