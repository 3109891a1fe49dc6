// The readiness wait over plain descriptors: pipes and eventfds stand in for input devices.

#include "input/select_devices.h"

#include <QtTest>
#include <array>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// A pipe whose ends close with the test.
struct Pipe {
    Pipe() { QVERIFY(::pipe(fds.data()) == 0); }
    // A negative entry is an end that was never opened or is already closed.
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    int reader() const { return fds[0]; }
    void write_byte() const { QCOMPARE(::write(fds[1], "x", 1), ssize_t(1)); }
    // Marks the end as closed, so that the destructor does not close the same number again, when
    // it may already belong to another descriptor.
    void close_writer() { ::close(std::exchange(fds[1], -1)); }
    std::array<int, 2> fds{-1, -1};
};

} // namespace

class TestSelectDevices : public QObject {
    Q_OBJECT

private slots:
    void readable_in_the_order_given_data();
    void readable_in_the_order_given();
    void hung_up_counts_as_readable();
    void eventfd_wakes_the_wait();
    void skips_negative_descriptors();
};

void TestSelectDevices::readable_in_the_order_given_data() {
    QTest::addColumn<QVector<int>>("order");   // indices into three pipes, as given
    QTest::addColumn<QVector<int>>("written"); // pipes with a byte waiting
    QTest::addColumn<QVector<int>>("expected");

    QTest::newRow("none ready: time-out, nothing")
        << QVector<int>{0, 1, 2} << QVector<int>{} << QVector<int>{};
    QTest::newRow("one of three") << QVector<int>{0, 1, 2} << QVector<int>{1} << QVector<int>{1};
    QTest::newRow("two, given order")
        << QVector<int>{0, 1, 2} << QVector<int>{2, 0} << QVector<int>{0, 2};
    QTest::newRow("two, reversed order")
        << QVector<int>{2, 1, 0} << QVector<int>{0, 2} << QVector<int>{2, 0};
    QTest::newRow("all") << QVector<int>{1, 2, 0} << QVector<int>{0, 1, 2} << QVector<int>{1, 2, 0};
}

void TestSelectDevices::readable_in_the_order_given() {
    QFETCH(QVector<int>, order);
    QFETCH(QVector<int>, written);
    QFETCH(QVector<int>, expected);

    std::array<Pipe, 3> pipes;
    for (int index : written)
        pipes[index].write_byte();
    // Rows name pipes by index because descriptor numbers are not known until the pipes exist. For
    // order {2, 1, 0} with bytes in pipes 0 and 2, the wait gets the readers of 2, 1, 0 and must
    // return those of 2 and 0, in that order.
    std::vector<int> devices;
    for (int index : order)
        devices.push_back(pipes[index].reader());
    std::vector<int> expected_fds;
    for (int index : expected)
        expected_fds.push_back(pipes[index].reader());

    // Bytes are written before the wait starts, so the short time-out is only used up by the row
    // where no pipe is ready.
    const DeviceReadiness ready = select_devices(devices, 0.01);
    QCOMPARE(ready.readable, expected_fds);
    QVERIFY(ready.writable.empty());
    QVERIFY(ready.exceptional.empty());
}

// An unplugged device reports hang-up; the caller must get to read it to learn why.
void TestSelectDevices::hung_up_counts_as_readable() {
    Pipe pipe;
    // Nothing was written, so only the hang-up can make the reader ready; a read would then give
    // end of file.
    pipe.close_writer();
    QCOMPARE(select_devices({pipe.reader()}, 1.0).readable, std::vector<int>{pipe.reader()});
}

void TestSelectDevices::eventfd_wakes_the_wait() {
    Pipe idle;
    const int wake = ::eventfd(0, EFD_NONBLOCK);
    QVERIFY(wake >= 0);
    // With the counter still at 0 neither descriptor is ready, which shows that the later wake-up
    // comes from the write.
    QVERIFY(select_devices({idle.reader(), wake}, 0.01).readable.empty());
    const uint64_t one = 1;
    // An eventfd refuses writes shorter than eight bytes, hence the uint64_t. The write adds 1 to
    // the counter, and the descriptor stays readable while the counter is above zero.
    QCOMPARE(::write(wake, &one, sizeof one), ssize_t(sizeof one));
    const DeviceReadiness ready = select_devices({idle.reader(), wake}, 10.0);
    ::close(wake);
    // Checked after the close because a failing QCOMPARE returns at once and would leave the
    // descriptor open. Only its number is compared.
    QCOMPARE(ready.readable, std::vector<int>{wake});
}

void TestSelectDevices::skips_negative_descriptors() {
    Pipe pipe;
    pipe.write_byte();
    // The negative entry comes first, so it must neither hide the ready descriptor behind it nor
    // appear in the result.
    QCOMPARE(select_devices({-1, pipe.reader()}, 1.0).readable, std::vector<int>{pipe.reader()});
}

QTEST_GUILESS_MAIN(TestSelectDevices)
#include "test_select_devices.moc"
