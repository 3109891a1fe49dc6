// A notch of the wheel to the focuser's confirmed step, at Debian's INDI server and its
// Focuser Simulator inside the test guest: from the moment a uinput mouse (its side button
// given focus, held) turns one notch until the focus link reports the driver's Ok for the
// move; beside it, in the same run, a minimal persistent INDI client (one open connection,
// TCP_NODELAY) that sends the same absolute move and waits for the same Ok. On the guest's
// clean loopback and with netem's 20 ms delay and 10% loss.
// Run: tests/kernel/run-in-guest.py --timeout 1800 --module sch_netem --file /usr/sbin/tc
//        --file /usr/bin/indiserver --file /usr/bin/indi_simulator_focus
//        --file /usr/bin/indi_getprop --file /usr/bin/indi_setprop
//        build/.../bench/corvalen_bench_focus [--rounds N]
// (100 rounds of each by default; a CI smoke run takes one.)

#include "bench/bench_result.h"
#include "focus/focus_link.h"
#include "indi/indi_message.h"
#include "indi/indi_stream_splitter.h"
#include "indi/indi_xml.h"
#include "indi/tcp_socket.h"
#include "input/mouse_capture_thread.h"
#include "mount/mount_link.h"
#include "tests/kernel/grab_probe.h"
#include "tests/kernel/netem_link.h"
#include "tests/support/indi/indi_simulator.h"
#include "tests/support/uinput/test_device_description.h"
#include "tests/support/uinput/uinput_device.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const QString DEVICE = QStringLiteral("Focuser Simulator");
constexpr int STEP = 10;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The anchor: one connection, subscribed to the focuser, an absolute move, its Ok.
class PlainFocusClient {
public:
    bool open(int port) {
        if (!socket_.connect_to(QStringLiteral("127.0.0.1"), port, 2s).done())
            return false;
        socket_.tune_for_live_session();
        if (!send(property_query_xml(quote_attribute_value(DEVICE), QString())))
            return false;
        read_until([](const IndiMessage&) { return false; }, 1500ms);
        return position_ >= 0;
    }
    // The focuser `steps` from where it is; true once the driver reports the move Ok.
    bool move(int steps, std::chrono::milliseconds limit) {
        const QString xml = number_vector_xml(
            quote_attribute_value(DEVICE), QStringLiteral("ABS_FOCUS_POSITION"),
            {{QStringLiteral("FOCUS_ABSOLUTE_POSITION"), static_cast<int>(position_) + steps}});
        if (!send(xml))
            return false;
        return read_until(
            [](const IndiMessage& message) {
                return message.kind == IndiMessage::Kind::Set &&
                       message.name == QLatin1String("ABS_FOCUS_POSITION") &&
                       message.state == PropertyState::Ok;
            },
            limit);
    }
    // What the driver told everyone meanwhile (the other client's moves) is dropped.
    void drop_what_came() {
        read_until([](const IndiMessage&) { return false; }, 0ms);
    }

private:
    bool send(const QString& xml) { return socket_.write_all(xml.toUtf8(), 2s).done(); }
    template <typename Done> bool read_until(Done done, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        QByteArray buffer;
        do {
            buffer.clear();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::max(deadline - Clock::now(), Clock::duration(0)));
            if (!socket_.receive(&buffer, 1 << 16, left).done())
                continue;
            // indiserver 1.9.9 writes each message to a client with Nagle on: a client that
            // delays its ACK holds the next message back some 40 ms. The anchor acks at once,
            // so that it measures the exchange itself (Linux clears the flag after each use).
            const int on = 1;
            ::setsockopt(socket_.fd(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
            QByteArrayList elements;
            splitter_.feed(buffer, &elements);
            for (const QByteArray& element : elements) {
                const ParsedIndiMessage parsed = parse_indi_message(element, DEVICE);
                if (parsed.outcome != ParsedIndiMessage::Outcome::Parsed)
                    continue;
                // Where the focuser is, whoever moved it: each move is a step from there.
                const IndiMessage& message = parsed.message;
                if (message.name == QLatin1String("ABS_FOCUS_POSITION") &&
                    !message.members.isEmpty() && message.state != PropertyState::Busy)
                    position_ = message.members.at(0).value.toDouble();
                if (done(message))
                    return true;
            }
        } while (Clock::now() < deadline);
        return false;
    }

    TcpSocket socket_;
    IndiStreamSplitter splitter_;
    double position_ = -1;
};

bool wait_moved(FocusLink& link, int limit_ms) {
    QEventLoop loop;
    QTimer::singleShot(limit_ms, &loop, [&loop] { loop.exit(1); });
    QObject::connect(&link, &FocusLink::focus_moved, &loop, [&loop] { loop.exit(0); });
    QObject::connect(&link, &FocusLink::focus_step_failed, &loop, [&loop] { loop.exit(2); });
    return loop.exec() == 0;
}

void rounds_on_link(const char* what, FocusLink& link, UinputDevice& mouse,
                    PlainFocusClient& client, int rounds) {
    std::vector<double> ours;
    std::vector<double> theirs;
    int ours_lost = 0;
    int theirs_lost = 0;
    for (int i = 0; i < rounds; ++i) {
        // Out and back in turn: the focuser stays near where it began.
        const int direction = i % 2 == 0 ? 1 : -1;
        pause(150); // each notch a slow one: one step
        const Clock::time_point turned = Clock::now();
        mouse.wheel(direction);
        if (wait_moved(link, 30000))
            ours.push_back(ms_since(turned));
        else
            ++ours_lost;
        pause(150);
        client.drop_what_came();
        const Clock::time_point sent = Clock::now();
        if (client.move(-direction * STEP, 30s))
            theirs.push_back(ms_since(sent));
        else
            ++theirs_lost;
        // The focus link follows the anchor's move too, before its next notch.
        pause(50);
    }
    std::printf("%s: Corvalen %zu rounds (%d lost), persistent client %zu rounds (%d lost)\n", what,
                ours.size(), ours_lost, theirs.size(), theirs_lost);
    bench::print_percentiles_against(std::string("notch to the focuser's confirmed step, ") + what,
                                     ours, theirs, "ms", "persistent client");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = bench::rounds_argument(argc, argv, 100);
    if (rounds < 1) {
        std::printf("usage: corvalen_bench_focus [--rounds N]\n");
        return 2;
    }
    QString reason;
    if (!UinputDevice::available(&reason) || !(reason = IndiSimulator::missing_tools()).isEmpty()) {
        std::printf("cannot run here: %s\n", qPrintable(reason));
        return 77;
    }
    IndiSimulator simulator({QStringLiteral("indi_simulator_focus"), DEVICE, false});
    QString error;
    if (!simulator.start(&error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    MountLink mount;
    FocusLink link(mount);
    link.set_options({STEP, STEP});
    {
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, [&loop] { loop.exit(1); });
        QObject::connect(&link, &FocusLink::focuser_checked, &loop,
                         [&loop](const FocuserCheck& check) {
                             loop.exit(check.outcome == FocuserCheck::Outcome::Ready ? 0 : 1);
                         });
        link.check_focuser(QStringLiteral("127.0.0.1"), simulator.port(), DEVICE);
        if (loop.exec() != 0) {
            std::printf("the focuser was not found ready\n");
            return 1;
        }
    }
    PlainFocusClient client;
    if (!client.open(simulator.port())) {
        std::printf("the persistent client could not follow the focuser\n");
        return 1;
    }
    UinputDevice mouse(SIDE_BUTTON_MOUSE);
    const QString node = mouse.wait_for_node();
    GrabProbe probe(mouse, node);
    MouseCaptureThread worker(mount, link, node);
    ButtonActions actions;
    actions.side = ButtonAction::Focus;
    worker.set_button_actions(actions);
    worker.start();
    if (!probe.wait_until_grabbed()) {
        std::printf("the capture worker did not grab the mouse\n");
        return 1;
    }
    mouse.press(BTN_SIDE);
    pause(200);

    bench::print_goal("a notch to the focuser's confirmed step at or below the persistent INDI "
                      "client's same move, p50 and p99, on the clean and the lossy link");
    rounds_on_link("clean loopback", link, mouse, client, rounds);
    if (!set_netem_link(QStringLiteral("delay 20ms loss 10%"))) {
        std::printf("tc cannot add netem to lo\n");
        return 1;
    }
    rounds_on_link("20 ms delay, 10% loss", link, mouse, client, rounds);
    clear_netem_link();
    mouse.release(BTN_SIDE);
    worker.stop_thread();
    worker.wait();
    return 0;
}
