// The park from the window against the stand-in mount: "Unpark" offered beside the mount
// line while the mount is parked, its moves refused until the mount reports itself
// unparked; "Park" asks first, sends nothing when the box is declined, and a park on its way
// is aborted by Escape, the abort confirmed on the message line; the same abort against
// Debian's telescope simulator (skipped without it, unless CORVALEN_REQUIRE_ALL=1).

#include "tests/support/indi/indi_simulator.h"
#include "tests/ui/control_fixture.h"
#include "ui/park_control.h"

#include <QAbstractButton>
#include <QtTest>
#include <chrono>

namespace {

using namespace std::chrono_literals;

QString message_line(const QWidget& window) {
    return widget<QLabel>(window, "lbl_mount_message").text();
}

// Confirms the park box by its Park button; closes any other box as the catcher does.
bool confirm_park(QMessageBox& box) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == ParkControl::CONFIRM_BUTTON) {
            button->click();
            return false;
        }
    }
    return true;
}

} // namespace

class ParkWindowTest : public QObject {
    Q_OBJECT

private slots:
    void unpark_is_offered_while_parked_and_moves_go_after_it();
    void park_asks_first_and_escape_aborts_it();
    void escape_aborts_the_simulator_on_its_way_to_park();
};

void ParkWindowTest::unpark_is_offered_while_parked_and_moves_go_after_it() {
    ControlFixture rig;
    rig.server.park(true);
    QVERIFY(
        rig.server.wait_for([&] { return rig.server.parked(); }, ControlFixture::START_LIMIT_MS));
    QPushButton& park = widget<QPushButton>(*rig.window, "btn_park");
    QVERIFY(!park.isVisible()); // nothing known of the mount yet
    rig.start();
    QTRY_VERIFY(park.isVisible());
    QCOMPARE(park.text(), QStringLiteral("Unpark"));

    rig.perform([](MountRequests& mount) { mount.move(Motion::West); });
    QTRY_VERIFY(widget<QLabel>(*rig.window, "lbl_direction").text().contains("unpark it first"));
    QVERIFY(!rig.server.moving());

    QTest::mouseClick(&park, Qt::LeftButton);
    QTRY_COMPARE(park.text(), QStringLiteral("Park"));
    QVERIFY(!rig.server.parked());
    QVERIFY(rig.commands().contains("TELESCOPE_PARK PARK=Off UNPARK=On"));
    QTRY_COMPARE(message_line(*rig.window),
                 QStringLiteral("Unparked: the mouse moves the mount again"));
    QCOMPARE(rig.catcher.boxes.size(), 0); // an unpark moves nothing: no box asks first

    rig.perform([](MountRequests& mount) { mount.move(Motion::West); });
    QTRY_COMPARE(widget<QLabel>(*rig.window, "lbl_direction").text(),
                 QStringLiteral("Direction: WEST / LEFT"));
    QVERIFY(rig.server.moving());
}

void ParkWindowTest::park_asks_first_and_escape_aborts_it() {
    bool confirm = false;
    // Declined, the box is closed as the catcher closes any; else its Park is clicked.
    ControlFixture rig([&confirm](QMessageBox& box) { return !confirm || confirm_park(box); });
    rig.server.set_park_duration(60s);
    rig.start();
    QPushButton& park = widget<QPushButton>(*rig.window, "btn_park");
    QTRY_VERIFY(park.isVisible());
    QCOMPARE(park.text(), QStringLiteral("Park"));

    QTest::mouseClick(&park, Qt::LeftButton);
    QCOMPARE(rig.catcher.boxes.size(), 1);
    const SeenBox& asked = rig.catcher.boxes.first();
    QCOMPARE(asked.title, ParkControl::CONFIRM_TITLE);
    QVERIFY(asked.text.contains("park position"));
    QCOMPARE(asked.parent, rig.window.get());
    QCOMPARE(asked.text_format, Qt::PlainText);
    QTest::qWait(200);
    QVERIFY(!rig.commands().join('\n').contains("TELESCOPE_PARK"));
    QCOMPARE(park.text(), QStringLiteral("Park"));

    confirm = true;
    QTest::mouseClick(&park, Qt::LeftButton);
    QTRY_VERIFY(rig.server.parking());
    QTRY_COMPARE(park.text(), QStringLiteral("Stop Park (Esc)"));
    QTRY_COMPARE(message_line(*rig.window), QStringLiteral("Parking: press Escape to stop it"));

    QTest::keyClick(rig.window.get(), Qt::Key_Escape);
    QTRY_COMPARE(message_line(*rig.window),
                 QStringLiteral("Park stopped: the mount confirmed the abort"));
    QVERIFY(rig.commands().contains("TELESCOPE_ABORT_MOTION ABORT=On"));
    QVERIFY(!rig.server.parking());
    QVERIFY(!rig.server.parked());
    QTRY_COMPARE(park.text(), QStringLiteral("Park"));
    // Escape in control mode leaves it too, as ever.
    QVERIFY(!rig.window->in_control_mode());
}

void ParkWindowTest::escape_aborts_the_simulator_on_its_way_to_park() {
    if (const QString missing = IndiSimulator::missing_tools(); !missing.isEmpty()) {
        if (qEnvironmentVariableIntValue("CORVALEN_REQUIRE_ALL") == 1)
            QFAIL(qPrintable(missing));
        QSKIP(qPrintable(missing));
    }
    IndiSimulator simulator;
    QString error;
    QVERIFY2(simulator.start(&error), qPrintable(error));
    ControlFixture rig(confirm_park);
    widget<QLineEdit>(*rig.window, "txt_port").setText(QString::number(simulator.port()));
    widget<QLineEdit>(*rig.window, "txt_device_name").setText(IndiSimulator::DEVICE);
    rig.start();
    QPushButton& park = widget<QPushButton>(*rig.window, "btn_park");
    QTRY_COMPARE(park.text(), QStringLiteral("Park"));

    // From the pole, where it starts, to its park position on the equator: many seconds.
    QTest::mouseClick(&park, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(message_line(*rig.window),
                              QStringLiteral("Parking: press Escape to stop it"), 10000);
    QTest::keyClick(rig.window.get(), Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(message_line(*rig.window),
                              QStringLiteral("Park stopped: the mount confirmed the abort"), 10000);
    QCOMPARE(simulator.get(QStringLiteral("TELESCOPE_PARK.PARK")), QStringLiteral("Off"));
    QTRY_COMPARE(park.text(), QStringLiteral("Park"));
}

QTEST_MAIN(ParkWindowTest)
#include "test_park_window.moc"
