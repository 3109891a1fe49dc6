// The window on a Wayland desktop, as on Raspberry Pi OS, GNOME or KDE: the test's own
// application runs on Qt's Wayland platform against a headless weston of its own. The
// window maps as the program's (its app id, its fixed size, as the compositor has them), and
// the compositor's screenshot shows it in the night look with its status lines drawn.
// The screenshot is saved beside the test as wayland-window.png for a look by eye.

#include "app/application_identity.h"
#include "gui_test_support.h"
#include "settings/config_file.h"
#include "tests/support/wayland/headless_weston.h"

#include <QApplication>
#include <QtTest>
#include <memory>

namespace {

// Set up by main(), before the application connects to the compositor.
HeadlessWeston* weston = nullptr;
QString weston_missing;

// Bounds ten times above what a loaded 2-core machine takes.
constexpr int MAP_LIMIT_MS = 30000;
constexpr int DRAWN_LIMIT_MS = 30000;
// The most green or blue any pixel may have at night (as in the night look's own test).
constexpr int NIGHT_LIMIT = 8;
// A pixel of a status line's text at night: its red well above the black around it.
constexpr int TEXT_RED = 64;
// The compositor draws the window's buffer unchanged: the most that two of its pixels,
// the screenshot's and the window's own, may differ by in any colour.
constexpr int SAME_PIXEL = 2;

// Where the screenshot differs from the desktop's plain colour.
QRect window_on(const QImage& screenshot) {
    QRect found;
    const QRgb desktop = HeadlessWeston::DESKTOP_COLOUR.rgb();
    for (int y = 0; y < screenshot.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(screenshot.constScanLine(y));
        for (int x = 0; x < screenshot.width(); ++x) {
            if ((line[x] & 0xffffff) != (desktop & 0xffffff))
                found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

int pixels_differing(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > SAME_PIXEL ||
                std::abs(qGreen(p) - qGreen(q)) > SAME_PIXEL ||
                std::abs(qBlue(p) - qBlue(q)) > SAME_PIXEL)
                ++differing;
        }
    }
    return differing;
}

int not_night(const QImage& image) {
    int over = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            over += std::max(qGreen(pixel), qBlue(pixel)) > NIGHT_LIMIT ? 1 : 0;
        }
    }
    return over;
}

int text_pixels(const QImage& image) {
    int lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            lit += qRed(image.pixel(x, y)) > TEXT_RED ? 1 : 0;
    }
    return lit;
}

} // namespace

class WaylandWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void window_maps_as_the_programs();
    void night_look_and_status_lines_are_drawn();

private:
    // The compositor's name for this test's client, once its window is mapped.
    QString client_;
};

void WaylandWindowTest::initTestCase() {
    if (!weston_missing.isEmpty()) {
        if (qEnvironmentVariableIntValue("CORVALEN_REQUIRE_ALL") == 1)
            QFAIL(qPrintable(weston_missing));
        QSKIP(qPrintable(weston_missing));
    }
    QVERIFY2(weston && weston->running(), qPrintable(weston ? weston->error() : QString()));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
}

void WaylandWindowTest::window_maps_as_the_programs() {
    ScratchWorkingDirectory directory;
    EkosProxyGUI window(quiet_facts());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(!weston->clients_showing(QStringLiteral("Corvalen")).isEmpty(),
                             MAP_LIMIT_MS);
    client_ = weston->clients_showing(QStringLiteral("Corvalen")).first();

    const QStringList requests = weston->requests_of(client_);
    // The desktop entry's name: how the desktop knows the window's icon and menu entry.
    QVERIFY2(
        requests.contains(QStringLiteral("xdg_toplevel.set_app_id(\"%1\")").arg(APPLICATION_ID)),
        qPrintable(requests.filter(QStringLiteral("xdg_toplevel")).join('\n')));
    // Fixed at its size: the compositor may neither shrink nor stretch it.
    QVERIFY(requests.contains(QStringLiteral("xdg_toplevel.set_min_size(480, 640)")));
    QVERIFY(requests.contains(QStringLiteral("xdg_toplevel.set_max_size(480, 640)")));
}

void WaylandWindowTest::night_look_and_status_lines_are_drawn() {
    ScratchWorkingDirectory directory;
    Settings night;
    night.device_name = QStringLiteral("EQ6");
    night.night_mode = true;
    directory.write_config_file(format_settings(night));
    EkosProxyGUI window(quiet_facts());
    QVERIFY(window.night_mode());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The compositor shows the window once it has its first frame: what it shows then is
    // what the window drew, pixel for pixel.
    const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage screenshot;
    QRect shown;
    int differing = -1;
    QElapsedTimer waited;
    waited.start();
    do {
        QTest::qWait(50);
        screenshot = weston->screenshot().convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!screenshot.isNull(), qPrintable(weston->error()));
        shown = window_on(screenshot);
        differing =
            shown.size() == drawn.size() ? pixels_differing(screenshot.copy(shown), drawn) : -1;
    } while (differing != 0 && waited.elapsed() < DRAWN_LIMIT_MS);
    screenshot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/wayland-window.png"));
    QCOMPARE(screenshot.size(), QSize(HeadlessWeston::OUTPUT_WIDTH, HeadlessWeston::OUTPUT_HEIGHT));
    QCOMPARE(shown.size(), QSize(EkosProxyGUI::WINDOW_WIDTH, EkosProxyGUI::WINDOW_HEIGHT));
    QCOMPARE(differing, 0);

    const QImage on_screen = screenshot.copy(shown);
    QCOMPARE(not_night(on_screen), 0);
    for (const char* name : {"lbl_direction", "lbl_tracking", "lbl_slew_name", "lbl_mount"}) {
        const QLabel& line = widget<QLabel>(window, name);
        QVERIFY2(!line.text().isEmpty(), name);
        const QRect room(line.mapTo(&window, QPoint()), line.size());
        QVERIFY2(text_pixels(on_screen.copy(room)) >= 20,
                 qPrintable(QStringLiteral("%1 (\"%2\") is not drawn").arg(name, line.text())));
    }
}

int main(int argc, char** argv) {
    // The compositor first: the application connects to it as it starts. Without one it
    // starts offscreen, and the test says what is missing.
    weston_missing = HeadlessWeston::missing_parts();
    std::unique_ptr<HeadlessWeston> compositor;
    if (weston_missing.isEmpty()) {
        compositor = std::make_unique<HeadlessWeston>();
        weston = compositor.get();
    }
    if (weston && weston->running()) {
        const QProcessEnvironment client = weston->client_environment();
        for (const QString& name : client.keys())
            qputenv(name.toLatin1().constData(), client.value(name).toUtf8());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(weston->runtime_dir()));
    }
    set_application_identity();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    WaylandWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_wayland_window.moc"
