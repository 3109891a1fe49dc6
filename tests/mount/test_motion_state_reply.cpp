// Reading back from the server whether the mount still moves: the two motion definitions
// of the mount, as INDI's server sends them, and what is not enough to tell.

#include "mount/motion_state_reply.h"

#include <QtTest>

namespace {

// The device that read_motion_state_reply is asked about in each row; the helpers below use it
// unless a row names another one.
const QString DEVICE = QStringLiteral("Telescope Simulator");

// A motion definition laid out as the simulator's server sends it.
QString definition(const QString& device, const QString& property, const QString& first,
                   const QString& first_state, const QString& second, const QString& second_state) {
    // All six values go in with one arg call, so a percent sign in one value is not taken for a
    // later placeholder. The line breaks around %4 and %6 become part of the member's text: an
    // "Off" arrives with white space on both sides, and the reader has to trim it.
    return QStringLiteral("<defSwitchVector device=\"%1\" name=\"%2\" label=\"Motion\" "
                          "group=\"Motion Control\" state=\"Idle\" perm=\"rw\" rule=\"AtMostOne\" "
                          "timeout=\"60\" timestamp=\"2026-12-15T09:27:52\">\n"
                          "    <defSwitch name=\"%3\" label=\"A\">\n%4\n    </defSwitch>\n"
                          "    <defSwitch name=\"%5\" label=\"B\">\n%6\n    </defSwitch>\n"
                          "</defSwitchVector>\n")
        .arg(device, property, first, first_state, second, second_state);
}

QString north_south(const QString& north, const QString& south, const QString& device = DEVICE) {
    return definition(device, QLatin1String(MOTION_NS_PROPERTY), QStringLiteral("MOTION_NORTH"),
                      north, QStringLiteral("MOTION_SOUTH"), south);
}

QString west_east(const QString& west, const QString& east, const QString& device = DEVICE) {
    return definition(device, QLatin1String(MOTION_WE_PROPERTY), QStringLiteral("MOTION_WEST"),
                      west, QStringLiteral("MOTION_EAST"), east);
}

} // namespace

// Lets the enum travel through a QVariant, which QTest's columns and QFETCH need. It has to stand
// before the first addColumn that names the type.
Q_DECLARE_METATYPE(MotionStateReply)

class MotionStateReplyTest : public QObject {
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
};

void MotionStateReplyTest::reading_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<MotionStateReply>("expected");

    QTest::newRow("both off: stopped")
        << west_east("Off", "Off") + north_south("Off", "Off") << MotionStateReply::Stopped;
    QTest::newRow("west on: moving")
        << west_east("On", "Off") + north_south("Off", "Off") << MotionStateReply::Moving;
    QTest::newRow("south on, in the other order: moving")
        << north_south("Off", "On") + west_east("Off", "Off") << MotionStateReply::Moving;
    // With the template's own line breaks the member's text is a line break, two blanks, "oN", a
    // blank and more white space; trimmed and compared without case it is "on".
    QTest::newRow("\"on\" in any case and spacing counts")
        << west_east("Off", "  oN ") + north_south("Off", "Off") << MotionStateReply::Moving;
    // One axis at rest leaves the other unknown, so the answer is neither Stopped nor Moving.
    QTest::newRow("only one of the two so far")
        << west_east("Off", "Off") << MotionStateReply::Incomplete;
    // The first 120 characters end inside the second vector's opening tag, before its first
    // member. A text that merely stops early may still be completed, so it is Incomplete and not
    // Malformed.
    QTest::newRow("the second one cut short")
        << west_east("Off", "Off") + north_south("Off", "Off").left(120)
        << MotionStateReply::Incomplete;
    // Another mount's stillness says nothing about ours.
    QTest::newRow("another device's definitions")
        << west_east("Off", "Off", "Other") + north_south("Off", "Off", "Other")
        << MotionStateReply::Incomplete;
    QTest::newRow("a definition without members")
        << west_east("Off", "Off") +
               QStringLiteral("<defSwitchVector device=\"Telescope Simulator\" "
                              "name=\"TELESCOPE_MOTION_NS\"></defSwitchVector>")
        << MotionStateReply::Incomplete;
    // The defSwitch is still open when the vector's end tag comes. Unlike a cut text, this cannot
    // be mended by more input, hence the separate result.
    QTest::newRow("not well-formed")
        << west_east("Off", "Off") +
               QStringLiteral("<defSwitchVector device=\"Telescope Simulator\" "
                              "name=\"TELESCOPE_MOTION_NS\"><defSwitch name=\"MOTION_NORTH\">Off"
                              "</defSwitchVector>")
        << MotionStateReply::Malformed;
    // Before the first byte has arrived there is nothing to misread: empty text is Incomplete, not
    // an error.
    QTest::newRow("nothing") << QString() << MotionStateReply::Incomplete;
}

void MotionStateReplyTest::reading() {
    QFETCH(QString, text);
    QFETCH(MotionStateReply, expected);
    QCOMPARE(read_motion_state_reply(text, DEVICE), expected);
}

QTEST_GUILESS_MAIN(MotionStateReplyTest)
#include "test_motion_state_reply.moc"
