// Takes the pictures of the window in docs/: run on an X server (scripts/screenshot.sh
// starts Xvfb), it shows the window in control mode against Debian's INDI server and its
// telescope simulator, with the mount moving west, and saves what the X server displays,
// in the day look and, given a second file, at night. The mouse is a stand-in: the
// pictures need no input device.

#include "gui_test_support.h"
#include "tests/support/indi/indi_simulator.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s DAY.png [NIGHT.png]\n", argv[0]);
        return 2;
    }
    IndiSimulator simulator;
    QString error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "the telescope simulator did not start: %s\n", qPrintable(error));
        return 1;
    }
    ScratchWorkingDirectory directory;
    directory.write_config_file(
        config_text(QLatin1String(IndiSimulator::DEVICE), QStringLiteral("/dev/input/event5")));
    FakeWorkers workers;
    EkosProxyGUI window(quiet_facts(), workers.factory());
    widget<QLineEdit>(window, "txt_port").setText(QString::number(simulator.port()));
    window.move(0, 0);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.toggle_control_mode();
    if (!QTest::qWaitFor([&] { return window.in_control_mode(); }, 10000))
        return 1;
    workers.last_capture->perform(
        [](FakeCaptureThread&, MountRequests& mount) { mount.move(Motion::West); });
    if (!QTest::qWaitFor(
            [&] {
                return widget<QLabel>(window, "lbl_direction").text() ==
                       QLatin1String("Direction: WEST / LEFT");
            },
            10000))
        return 1;
    QTest::qWait(1500); // the driver's next coordinates, as the mount moves
    const auto shoot = [&](const char* file) {
        QTest::qWait(300);
        return window.screen()
            ->grabWindow(0, 0, 0, window.width(), window.height())
            .save(QString::fromLocal8Bit(file));
    };
    bool saved = shoot(argv[1]);
    if (argc == 3) {
        window.set_night_mode(true);
        saved = shoot(argv[2]) && saved;
    }
    window.close();
    return saved ? 0 : 1;
}
