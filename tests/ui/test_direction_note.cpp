// The note of a move that went the other way: its words and its button's for each axis, pier
// side and kind of mount; and, in the window against FakeMountServer (on pier side East,
// going the way each command says), the reversal set wrong on purpose: one move gives the
// note and its tone without a fix, the second the button, whose one click turns round
// exactly that setting from the value the note was made for; a reversal changed by hand
// takes the note away; and a note belongs to its server, mount and period of control mode.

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
const QString NOTE = QStringLiteral("North moved the mount south (pier side reported: East)");
const QString FIX = QStringLiteral("Stop reversing north-south on pier side East");

QString note_text(EkosProxyGUI& window) {
    if (!widget<QWidget>(window, "direction_note").isVisible())
        return {};
    return static_cast<ElidedLabel&>(widget<QLabel>(window, "lbl_direction_note")).full_text();
}

bool fix_offered(EkosProxyGUI& window) {
    return widget<QPushButton>(window, "btn_fix_direction").isVisible();
}

// A window in control mode on FakeMountServer, with the reversal for pier side East set
// wrong on purpose, its wrong-direction tones counted.
struct WrongReversal {
    WrongReversal() {
        QObject::connect(&window.mount_sounds(), &MountSounds::cue_posted, &window,
                         [this](SoundCue::Kind kind) {
                             if (kind == SoundCue::Kind::WrongDirection)
                                 ++tones;
                         });
        pier_east->click();
        window.wait_for_saved_settings();
        fixture.start();
        QTRY_VERIFY(widget<QLabel>(window, "lbl_position").text().endsWith("Pier side: East"));
    }

    // A north move until the note says so (with a tone of its own), then the stop,
    // confirmed.
    void wrong_move() {
        const int before = tones;
        fixture.perform([](MountRequests& mount) { mount.move(Motion::North); });
        QTRY_COMPARE_WITH_TIMEOUT(tones, before + 1, LIMIT_MS);
        QCOMPARE(note_text(window), NOTE);
        stop();
    }

    void stop() {
        fixture.perform([](MountRequests& mount) { mount.stop(); });
        QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                     QStringLiteral("Direction: STOPPED (Stop)"));
    }

    // What the link reports of a north move that went south on pier side East, stamped with
    // the server and mount the window runs on now.
    DirectionMismatch report(bool reversal_on) {
        DirectionMismatch mismatch;
        mismatch.pier_side = PierSide::East;
        mismatch.fix = Fix::ReverseNorthSouthPierEast;
        mismatch.reversal_on = reversal_on;
        mismatch.fix_offered = true;
        mismatch.server = window.mount_link().snapshot().server;
        mismatch.device = ControlFixture::MOUNT;
        return mismatch;
    }

    ControlFixture fixture;
    EkosProxyGUI& window = *fixture.window;
    QCheckBox* pier_east = window.findChild<QCheckBox*>("chk_reverse_pier_east");
    int tones = 0;
};

} // namespace

class DirectionNoteTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void words_data();
    void words();
    void the_fix_comes_with_the_second_wrong_move();
    void a_reversal_changed_by_hand_takes_the_note_away();
    void the_fix_acts_on_the_value_it_was_made_for();
    void a_note_belongs_to_its_server_mount_and_period();
};

void DirectionNoteTest::words_data() {
    QTest::addColumn<Motion>("asked");
    QTest::addColumn<Motion>("went");
    QTest::addColumn<PierSide>("side");
    QTest::addColumn<Fix>("fix");
    QTest::addColumn<bool>("reversal_on");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("button");

    QTest::newRow("pier side West")
        << Motion::North << Motion::South << PierSide::West << Fix::ReverseNorthSouthPierWest
        << false << false << "North moved the mount south (pier side reported: West)"
        << "Reverse north-south on pier side West";
    QTest::newRow("pier side East, its reversal on")
        << Motion::South << Motion::North << PierSide::East << Fix::ReverseNorthSouthPierEast
        << true << false << "South moved the mount north (pier side reported: East)"
        << "Stop reversing north-south on pier side East";
    QTest::newRow("no pier side") << Motion::North << Motion::South << PierSide::Unknown
                                  << Fix::ReverseNorthSouth << false << false
                                  << "North moved the mount south (no pier side reported)"
                                  << "Reverse north-south";
    QTest::newRow("east-west, whatever the side")
        << Motion::East << Motion::West << PierSide::West << Fix::ReverseWestEast << false << false
        << "East moved the mount west"
        << "Reverse west-east";
    QTest::newRow("alt-az, up") << Motion::North << Motion::South << PierSide::Unknown
                                << Fix::ReverseNorthSouth << false << true
                                << "Up moved the mount down"
                                << "Reverse north-south";
    QTest::newRow("alt-az, left") << Motion::West << Motion::East << PierSide::Unknown
                                  << Fix::ReverseWestEast << false << true
                                  << "Left moved the mount right"
                                  << "Reverse west-east";
}

void DirectionNoteTest::words() {
    QFETCH(Motion, asked);
    QFETCH(Motion, went);
    QFETCH(PierSide, side);
    QFETCH(Fix, fix);
    QFETCH(bool, reversal_on);
    QFETCH(bool, horizontal);
    QFETCH(QString, note);
    QFETCH(QString, button);

    DirectionMismatch mismatch;
    mismatch.asked = asked;
    mismatch.went = went;
    mismatch.pier_side = side;
    mismatch.fix = fix;
    mismatch.reversal_on = reversal_on;
    mismatch.horizontal = horizontal;
    QCOMPARE(direction_note_text(mismatch), note);
    QCOMPARE(direction_fix_text(mismatch), button);
}

void DirectionNoteTest::the_fix_comes_with_the_second_wrong_move() {
    WrongReversal f;
    f.wrong_move();
    // One move: said and heard, nothing offered to fix; the link changed nothing itself.
    QCOMPARE(f.tones, 1);
    QVERIFY(!fix_offered(f.window));
    QVERIFY(f.pier_east->isChecked());

    f.wrong_move();
    QCOMPARE(f.tones, 2);
    QVERIFY(fix_offered(f.window));
    QCOMPARE(widget<QPushButton>(f.window, "btn_fix_direction").text(), FIX);
    // The note stays past the stop: the user has not acted yet.
    QCOMPARE(note_text(f.window), NOTE);

    QTest::mouseClick(&widget<QPushButton>(f.window, "btn_fix_direction"), Qt::LeftButton);
    QCOMPARE(note_text(f.window), QString());
    QVERIFY(!f.pier_east->isChecked());
    f.window.wait_for_saved_settings();
    const LoadedSettings saved = load_config();
    QCOMPARE(saved.settings.reverse_north_south_pier_east, false);
    // Exactly the one setting.
    QCOMPARE(saved.settings.reverse_north_south_pier_west, false);
    QCOMPARE(saved.settings.reverse_north_south, false);
    QCOMPARE(saved.settings.reverse_west_east, false);

    const qsizetype before = f.fixture.server.received().size();
    f.fixture.perform([](MountRequests& mount) { mount.move(Motion::North); });
    QTRY_COMPARE(widget<QLabel>(f.window, "lbl_direction").text(),
                 QStringLiteral("Direction: NORTH / UP"));
    QVERIFY(commands_of(f.fixture.server.received().mid(before))
                .contains(QStringLiteral("TELESCOPE_MOTION_NS MOTION_NORTH=On MOTION_SOUTH=Off")));
    QTest::qWait(2500);
    QCOMPARE(note_text(f.window), QString());
    QCOMPARE(f.tones, 2);
    f.stop();
}

void DirectionNoteTest::a_reversal_changed_by_hand_takes_the_note_away() {
    WrongReversal f;
    f.wrong_move();
    f.wrong_move();
    QVERIFY(fix_offered(f.window));
    // The user corrects it on the Options tab: the button must not offer to undo that.
    f.pier_east->click();
    QCOMPARE(note_text(f.window), QString());
    QVERIFY(!f.pier_east->isChecked());
    f.window.wait_for_saved_settings();
    QCOMPARE(load_config().settings.reverse_north_south_pier_east, false);
}

void DirectionNoteTest::the_fix_acts_on_the_value_it_was_made_for() {
    WrongReversal f;
    auto& button = widget<QPushButton>(f.window, "btn_fix_direction");
    // The move went out with the reversal on; the user turned it off before the link's
    // report came: the note says what the move did, and offers nothing to undo; a click
    // all the same (the slot) takes the note away and leaves the setting as the user set it.
    f.pier_east->click();
    emit f.window.mount_link().direction_mismatch(f.report(true));
    QCOMPARE(note_text(f.window), NOTE);
    QVERIFY(!fix_offered(f.window));
    f.window.fix_direction();
    QCOMPARE(note_text(f.window), QString());
    QVERIFY(!f.pier_east->isChecked());

    // As made: the click turns it round from that value.
    f.pier_east->click();
    emit f.window.mount_link().direction_mismatch(f.report(true));
    QCOMPARE(button.text(), FIX);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(note_text(f.window), QString());
    QVERIFY(!f.pier_east->isChecked());
}

void DirectionNoteTest::a_note_belongs_to_its_server_mount_and_period() {
    WrongReversal f;
    f.wrong_move();
    const DirectionMismatch first = f.report(true);
    QTest::keyClick(&f.window, Qt::Key_Escape);
    QTRY_VERIFY(!f.window.in_control_mode());
    QCOMPARE(note_text(f.window), QString());
    // A report that comes after control mode ended is neither shown nor heard.
    emit f.window.mount_link().direction_mismatch(first);
    QCOMPARE(note_text(f.window), QString());
    QCOMPARE(f.tones, 1);

    // Another server: nothing of the first shows at its start, nor comes late from it.
    FakeMountServer other(ControlFixture::MOUNT);
    widget<QLineEdit>(f.window, "txt_port").setText(QString::number(other.port()));
    f.fixture.start();
    QTRY_COMPARE(f.window.mount_link().snapshot().server,
                 QStringLiteral("127.0.0.1:%1").arg(other.port()));
    QCOMPARE(note_text(f.window), QString());
    emit f.window.mount_link().direction_mismatch(first);
    QCOMPARE(note_text(f.window), QString());
    DirectionMismatch other_mount = f.report(true);
    other_mount.device = QStringLiteral("Mount Two");
    emit f.window.mount_link().direction_mismatch(other_mount);
    QCOMPARE(note_text(f.window), QString());
    QCOMPARE(f.tones, 1);
    // Its own are.
    emit f.window.mount_link().direction_mismatch(f.report(true));
    QCOMPARE(note_text(f.window), NOTE);
    QCOMPARE(f.tones, 2);
}

QTEST_MAIN(DirectionNoteTest)
#include "test_direction_note.moc"
