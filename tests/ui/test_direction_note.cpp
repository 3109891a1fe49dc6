// The note of a move that went the other way: its words and its button's for each axis and
// pier side, and, in the window against FakeMountServer (on pier side East, going the way
// each command says), the reversal set wrong on purpose: the note, its tone, and the one
// click that turns round exactly that setting, saves it and makes the next move go as
// meant; or a later move as meant, which takes the note away as well.

#include "control_fixture.h"
#include "mount/direction_check.h"
#include "sound/mount_sounds.h"
#include "ui/direction_note.h"
#include "ui/elided_label.h"

#include <QCheckBox>
#include <QStackedWidget>
#include <QtTest>

Q_DECLARE_METATYPE(Motion)
Q_DECLARE_METATYPE(PierSide)
Q_DECLARE_METATYPE(DirectionMismatch::Fix)

namespace {

using Fix = DirectionMismatch::Fix;
constexpr int LIMIT_MS = 10000;

bool note_shown(EkosProxyGUI& window) {
    return widget<QPushButton>(window, "btn_fix_direction").isVisible();
}

} // namespace

class DirectionNoteTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void words_data();
    void words();
    void wrong_reversal_noted_until_fixed_data();
    void wrong_reversal_noted_until_fixed();
};

void DirectionNoteTest::words_data() {
    QTest::addColumn<Motion>("asked");
    QTest::addColumn<Motion>("went");
    QTest::addColumn<PierSide>("side");
    QTest::addColumn<Fix>("fix");
    QTest::addColumn<bool>("reversed_now");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("button");

    QTest::newRow("pier side West")
        << Motion::North << Motion::South << PierSide::West << Fix::ReverseNorthSouthPierWest
        << false << "North moved the mount south (pier side reported: West)"
        << "Reverse north-south on pier side West";
    QTest::newRow("pier side East, its reversal on")
        << Motion::South << Motion::North << PierSide::East << Fix::ReverseNorthSouthPierEast
        << true << "South moved the mount north (pier side reported: East)"
        << "Stop reversing north-south on pier side East";
    QTest::newRow("no pier side") << Motion::North << Motion::South << PierSide::Unknown
                                  << Fix::ReverseNorthSouth << false
                                  << "North moved the mount south (no pier side reported)"
                                  << "Reverse north-south";
    QTest::newRow("east-west, whatever the side")
        << Motion::East << Motion::West << PierSide::West << Fix::ReverseWestEast << false
        << "East moved the mount west"
        << "Reverse west-east";
}

void DirectionNoteTest::words() {
    QFETCH(Motion, asked);
    QFETCH(Motion, went);
    QFETCH(PierSide, side);
    QFETCH(Fix, fix);
    QFETCH(bool, reversed_now);
    QFETCH(QString, note);
    QFETCH(QString, button);

    DirectionMismatch mismatch;
    mismatch.asked = asked;
    mismatch.went = went;
    mismatch.pier_side = side;
    mismatch.fix = fix;
    const MotionOptions now = reversed_now ? with_fix(MotionOptions(), fix) : MotionOptions();
    QCOMPARE(direction_note_text(mismatch), note);
    QCOMPARE(direction_fix_text(mismatch, now), button);
}

void DirectionNoteTest::wrong_reversal_noted_until_fixed_data() {
    QTest::addColumn<bool>("by_the_button");
    QTest::newRow("the note's button") << true;
    QTest::newRow("the option turned off by hand, then a move as meant") << false;
}

void DirectionNoteTest::wrong_reversal_noted_until_fixed() {
    QFETCH(bool, by_the_button);

    ControlFixture fixture;
    EkosProxyGUI& window = *fixture.window;
    QList<SoundCue::Kind> cues;
    QObject::connect(&window.mount_sounds(), &MountSounds::cue_posted, &window,
                     [&cues](SoundCue::Kind kind) { cues << kind; });
    auto* pier_east = window.findChild<QCheckBox*>("chk_reverse_pier_east");
    pier_east->click(); // wrong on purpose: the fake mount is on pier side East
    window.wait_for_saved_settings();
    fixture.start();
    QTRY_VERIFY(widget<QLabel>(window, "lbl_position").text().endsWith("Pier side: East"));

    fixture.perform([](MountRequests& mount) { mount.move(Motion::North); });
    QTRY_COMPARE_WITH_TIMEOUT(note_shown(window), true, LIMIT_MS);
    QCOMPARE(static_cast<ElidedLabel&>(widget<QLabel>(window, "lbl_direction_note")).full_text(),
             QStringLiteral("North moved the mount south (pier side reported: East)"));
    QCOMPARE(widget<QPushButton>(window, "btn_fix_direction").text(),
             QStringLiteral("Stop reversing north-south on pier side East"));
    QCOMPARE(cues.count(SoundCue::Kind::WrongDirection), 1);
    // The link changed nothing by itself.
    QVERIFY(pier_east->isChecked());
    fixture.perform([](MountRequests& mount) { mount.stop(); });
    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: STOPPED (Stop)"));
    // The note stays past the stop: the user has not acted yet.
    QVERIFY(note_shown(window));

    if (by_the_button) {
        QTest::mouseClick(&widget<QPushButton>(window, "btn_fix_direction"), Qt::LeftButton);
        QVERIFY(!note_shown(window));
    } else {
        pier_east->click();
        QVERIFY(note_shown(window));
    }
    QVERIFY(!pier_east->isChecked());
    window.wait_for_saved_settings();
    const LoadedSettings saved = load_config();
    QCOMPARE(saved.settings.reverse_north_south_pier_east, false);
    // Exactly the one setting.
    QCOMPARE(saved.settings.reverse_north_south_pier_west, false);
    QCOMPARE(saved.settings.reverse_north_south, false);
    QCOMPARE(saved.settings.reverse_west_east, false);

    const qsizetype before = fixture.server.received().size();
    fixture.perform([](MountRequests& mount) { mount.move(Motion::North); });
    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: NORTH / UP"));
    QVERIFY(commands_of(fixture.server.received().mid(before))
                .contains(QStringLiteral("TELESCOPE_MOTION_NS MOTION_NORTH=On MOTION_SOUTH=Off")));
    QTRY_COMPARE_WITH_TIMEOUT(note_shown(window), false, LIMIT_MS);
    QTest::qWait(500);
    QVERIFY(!note_shown(window));
    QCOMPARE(cues.count(SoundCue::Kind::WrongDirection), 1);
}

QTEST_MAIN(DirectionNoteTest)
#include "test_direction_note.moc"
