// Each of the link's reports heard as its own sound, or not at all, through the one wiring
// of the link to MountSounds: a stop's tone for a stop the mount confirmed and the alarm for
// one it did not, a refusal only where the mount refused, none for a stop merely under way.

#include "mount/mount_link.h"
#include "sound/mount_sounds.h"
#include "ui/mount_sound_wiring.h"

#include <QtTest>
#include <functional>

namespace {

using Kind = SoundCue::Kind;
const QString MOVE = QStringLiteral("WEST / LEFT");

LinkHealthReport poor_link() {
    LinkHealthReport report;
    report.cause = LinkHealthReport::Cause::RoundTrip;
    report.round_trip = std::chrono::milliseconds(640);
    return report;
}

struct Report {
    const char* name;
    std::function<void(MountLink&)> emit_it;
    QList<Kind> heard;
};

const Report REPORTS[] = {
    {"a move the mount has", [](MountLink& l) { emit l.direction_changed(MOVE); }, {Kind::Move}},
    {"a move refused", [](MountLink& l) { emit l.move_failed(MOVE, "parked"); }, {Kind::Refusal}},
    {"a move that never reached the mount", [](MountLink& l) { emit l.move_failed(MOVE, {}); }, {}},
    {"a move not answered", [](MountLink& l) { emit l.move_unconfirmed(MOVE); }, {}},
    {"a held move past its limit",
     [](MountLink& l) { emit l.move_limit_reached(120); },
     {Kind::Refusal}},
    {"a stop under way", [](MountLink& l) { emit l.stop_under_way(); }, {}},
    {"a stop not confirmed", [](MountLink& l) { emit l.stop_unconfirmed(); }, {Kind::Alarm}},
    {"a stop confirmed", [](MountLink& l) { emit l.stop_confirmed(); }, {Kind::Stop}},
    {"tracking switched", [](MountLink& l) { emit l.tracking_changed(true); }, {Kind::Tracking}},
    {"tracking refused",
     [](MountLink& l) { emit l.tracking_failed(false, "parked"); },
     {Kind::Refusal}},
    {"tracking not sent", [](MountLink& l) { emit l.tracking_failed(false, {}); }, {}},
    // Its place in the mount's list is the tone: a link without a session has no list.
    {"a rate not in the mount's list", [](MountLink& l) { emit l.slew_rate_changed("2x"); }, {}},
    {"a rate refused",
     [](MountLink& l) { emit l.slew_rate_failed("2x", "too fast"); },
     {Kind::Refusal}},
    {"a rate not sent", [](MountLink& l) { emit l.slew_rate_failed("2x", {}); }, {}},
    {"locked", [](MountLink& l) { emit l.lock_changed(true); }, {Kind::Lock}},
    {"unlocked", [](MountLink& l) { emit l.lock_changed(false); }, {Kind::Lock}},
    {"a press while locked", [](MountLink& l) { emit l.refused_while_locked(); }, {Kind::Refusal}},
    {"the link turned poor",
     [](MountLink& l) { emit l.link_health_changed(poor_link()); },
     {Kind::LinkHealth}},
    {"the link good again",
     [](MountLink& l) { emit l.link_health_changed({}); },
     {Kind::LinkHealth}},
    // The window sounds the note it shows, which a late report is not.
    {"a wrong direction", [](MountLink& l) { emit l.direction_mismatch({}); }, {}},
    {"a move as meant", [](MountLink& l) { emit l.direction_as_asked(); }, {}},
    {"the mount's state changed", [](MountLink& l) { emit l.mount_changed(); }, {}},
};

} // namespace

class MountSoundWiringTest : public QObject {
    Q_OBJECT

private slots:
    void each_report_its_sound_data();
    void each_report_its_sound();
};

void MountSoundWiringTest::each_report_its_sound_data() {
    QTest::addColumn<int>("index");
    for (int index = 0; index < int(std::size(REPORTS)); ++index)
        QTest::newRow(REPORTS[index].name) << index;
}

void MountSoundWiringTest::each_report_its_sound() {
    QFETCH(int, index);
    const Report& report = REPORTS[index];
    MountLink link;
    MountSounds sounds(true);
    connect_mount_sounds(link, sounds);
    QList<Kind> heard;
    QObject::connect(&sounds, &MountSounds::cue_posted, [&](Kind kind) { heard << kind; });
    // Emitted on the sounds' own thread: each reaches them at once.
    report.emit_it(link);
    QCOMPARE(heard, report.heard);
}

QTEST_GUILESS_MAIN(MountSoundWiringTest)
#include "test_mount_sound_wiring.moc"
