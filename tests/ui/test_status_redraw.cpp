// The status lines are drawn again only where they changed. A snapshot the window shows
// already gives no line a style or a paint, by day and at night, in control mode and idle
// after it (the session still follows the mount); a report that moves the mount repaints
// the position's line and no other, not the whole tab around it.

#include "control_fixture.h"

#include <QEvent>
#include <QMap>

namespace {

const char* const STATUS_LINES[] = {"lbl_direction", "lbl_tracking", "lbl_slew_name",
                                    "lbl_mount",     "lbl_position", "lbl_mount_message",
                                    "lbl_mouse_hwid"};

// The style changes and paints each status line gets while it lives.
class RedrawCounter : public QObject {
public:
    explicit RedrawCounter(const QWidget& window) {
        for (const char* name : STATUS_LINES) {
            QLabel& line = widget<QLabel>(window, name);
            line.installEventFilter(this);
            texts_.insert(name, line.text());
            lines_.insert(name, &line);
        }
    }

    // Each line whose text is what it was, with the style changes and paints it got.
    QStringList redrawn_though_unchanged() const {
        QStringList redrawn;
        for (auto it = lines_.begin(); it != lines_.end(); ++it) {
            const QObject* line = it.value();
            if (it.value()->text() == texts_.value(it.key()) &&
                (styles_.value(line) || paints_.value(line)))
                redrawn << QStringLiteral("%1: %2 style changes, %3 paints")
                               .arg(it.key())
                               .arg(styles_.value(line))
                               .arg(paints_.value(line));
        }
        return redrawn;
    }
    int paints(const char* name) const { return paints_.value(lines_.value(name)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::StyleChange)
            ++styles_[watched];
        else if (event->type() == QEvent::Paint)
            ++paints_[watched];
        return false;
    }

private:
    QMap<QString, QLabel*> lines_;
    QMap<QString, QString> texts_;
    QMap<const QObject*, int> styles_;
    QMap<const QObject*, int> paints_;
};

void send_position(FakeMountServer& server, double ra_hours, double dec_degrees) {
    server.push_raw(QStringLiteral("<setNumberVector device=\"%1\" name=\"EQUATORIAL_EOD_COORD\" "
                                   "state=\"Ok\"><oneNumber name=\"RA\">%2</oneNumber><oneNumber "
                                   "name=\"DEC\">%3</oneNumber></setNumberVector>")
                        .arg(ControlFixture::MOUNT)
                        .arg(ra_hours, 0, 'f', 6)
                        .arg(dec_degrees, 0, 'f', 6)
                        .toUtf8());
}

// Lets every paint that is due happen.
void settle() {
    QTest::qWait(100);
}

} // namespace

class StatusRedrawTest : public QObject {
    Q_OBJECT

private slots:
    void a_snapshot_shown_already_redraws_nothing_data();
    void a_snapshot_shown_already_redraws_nothing();
    void a_move_of_the_mount_repaints_its_line_alone();
};

void StatusRedrawTest::a_snapshot_shown_already_redraws_nothing_data() {
    QTest::addColumn<bool>("night");
    QTest::addColumn<bool>("after_control_mode");
    QTest::newRow("by day, in control mode") << false << false;
    QTest::newRow("at night, in control mode") << true << false;
    QTest::newRow("by day, after control mode") << false << true;
    QTest::newRow("at night, after control mode") << true << true;
}

void StatusRedrawTest::a_snapshot_shown_already_redraws_nothing() {
    QFETCH(bool, night);
    QFETCH(bool, after_control_mode);
    ControlFixture fixture;
    EkosProxyGUI& window = *fixture.window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    fixture.start();
    send_position(fixture.server, 5.5, 22);
    QTRY_VERIFY(widget<QLabel>(window, "lbl_position").text().startsWith(QStringLiteral("RA 05h")));
    if (after_control_mode) {
        fixture.click_toggle();
        QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                     QStringLiteral("Direction: STOPPED"));
    }
    window.set_night_mode(night);
    settle();

    const RedrawCounter counter(window);
    // What the link's reports do, twice over, with nothing new in them.
    window.show_mount_state();
    window.show_mount_state();
    settle();
    QCOMPARE(counter.redrawn_though_unchanged(), QStringList());
    QVERIFY(widget<QLabel>(window, "lbl_position").text().startsWith(QStringLiteral("RA 05h")));
}

void StatusRedrawTest::a_move_of_the_mount_repaints_its_line_alone() {
    ControlFixture fixture;
    EkosProxyGUI& window = *fixture.window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    fixture.start();
    send_position(fixture.server, 5.5, 22);
    QTRY_VERIFY(
        widget<QLabel>(window, "lbl_position").text().startsWith(QStringLiteral("RA 05h 30m")));
    settle();

    const RedrawCounter counter(window);
    send_position(fixture.server, 5.75, 22);
    QTRY_VERIFY(
        widget<QLabel>(window, "lbl_position").text().startsWith(QStringLiteral("RA 05h 45m")));
    settle();
    QVERIFY(counter.paints("lbl_position") > 0);
    QCOMPARE(counter.redrawn_though_unchanged(), QStringList());
}

QTEST_MAIN(StatusRedrawTest)
#include "test_status_redraw.moc"
