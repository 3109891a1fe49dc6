// Takes the README's picture of the window: run on an X server (scripts/screenshot.sh
// starts Xvfb), it shows the window as a user first sees it with a mouse chosen, and saves
// what the X server displays.

#include "gui_test_support.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    ScratchWorkingDirectory directory;
    directory.write_config_file(
        config_text(QStringLiteral("Telescope Simulator"), QStringLiteral("/dev/input/event5")));
    EkosProxyGUI window(quiet_facts());
    window.move(0, 0);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QTest::qWait(500);
    const QPixmap shot = window.screen()->grabWindow(0, 0, 0, window.width(), window.height());
    return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
