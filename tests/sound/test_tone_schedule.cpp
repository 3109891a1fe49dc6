// Which sound plays next and when the one playing gives way, on a made-up clock. Each row
// is a script: "+kind" posts a sound, "take" asks for the next one (its kind, or "none"),
// "cut?" asks whether the one playing must give way ("cut" or "keep"), "due?" when the
// next alarm falls due ("never" when none), "@ms" moves the clock, "mute" and "unmute".

#include "sound/mount_tones.h"
#include "sound/tone_schedule.h"

#include <QStringList>
#include <QtTest>

namespace {

// Plays short scripts against a ToneSchedule and compares its answers, joined by spaces, with the
// expected line. Each row of schedule_data() is one script, and run() gives it a new schedule and
// a clock that starts at zero and moves only when told to. Times are therefore exact, and no test
// has to wait. Only the steps that ask something add a word to the answer; posting, muting and
// moving the clock show their effect in later answers.
const QStringList KINDS = {"move", "stop", "alarm", "refusal", "rate", "tracking"};

// A misspelt step or kind returns a message in place of the answers, so the row fails and shows
// what was wrong.
QString run(const QString& script) {
    ToneSchedule schedule;
    const ToneSchedule::TimePoint zero{};
    ToneSchedule::TimePoint now = zero;
    QStringList said;
    for (const QString& step : script.split(' ', Qt::SkipEmptyParts)) {
        if (step.startsWith('+')) {
            const int kind = KINDS.indexOf(step.mid(1));
            if (kind < 0)
                return QStringLiteral("unknown kind in ") + step;
            // The player takes the alarm's tones from the table; the rest need none here.
            SoundCue cue =
                kind == int(SoundCue::Kind::Alarm) ? mount_tones::stop_alarm() : SoundCue{};
            // The position in KINDS is cast straight to the enum, so the list must keep the order
            // of SoundCue::Kind.
            cue.kind = SoundCue::Kind(kind);
            schedule.post(cue, now);
        } else if (step == QLatin1String("take")) {
            const std::optional<SoundCue> cue = schedule.take(now);
            said << (cue ? KINDS[int(cue->kind)] : QStringLiteral("none"));
        } else if (step == QLatin1String("cut?")) {
            said << (schedule.must_cut(now) ? QStringLiteral("cut") : QStringLiteral("keep"));
        } else if (step == QLatin1String("due?")) {
            const auto due = schedule.next_due();
            said << (due ? QString::number(
                               std::chrono::duration_cast<std::chrono::milliseconds>(*due - zero)
                                   .count())
                         : QStringLiteral("never"));
        } else if (step.startsWith('@')) {
            // The time is absolute, not a step forward: "@1000" after "@999" moves the clock by 1
            // ms.
            now = zero + std::chrono::milliseconds(step.mid(1).toInt());
        } else if (step == QLatin1String("mute") || step == QLatin1String("unmute")) {
            schedule.set_muted(step == QLatin1String("mute"));
        } else {
            return QStringLiteral("unknown step ") + step;
        }
    }
    return said.join(' ');
}

} // namespace

class TestToneSchedule : public QObject {
    Q_OBJECT

private slots:
    void schedule_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("said");

        QTest::newRow("sounds of different kinds keep their order")
            << "+rate +tracking +refusal take take take take"
            << "rate tracking refusal none";
        // The newer sound goes to the end of the queue rather than into the old one's place, so
        // tracking now comes first.
        QTest::newRow("a newer sound replaces a waiting one of its kind")
            << "+rate +tracking +rate take take take"
            << "tracking rate none";
        QTest::newRow("a newer sound cuts the playing one of its kind")
            << "+rate take cut? +rate cut? take"
            << "rate keep cut rate";
        QTest::newRow("a sound of another kind waits for the playing one")
            << "+rate take +tracking cut? take"
            << "rate keep tracking";
        // The stop passes the waiting tracking sound but does not drop it; it still plays
        // afterwards.
        QTest::newRow("a stop cuts whatever plays and goes before what waits")
            << "+rate +tracking take +stop cut? take take take"
            << "rate cut stop tracking none";
        QTest::newRow("a move cuts whatever plays too") << "+refusal take +move cut? take"
                                                        << "refusal cut move";
        // Move and stop share one waiting place, although they are different kinds.
        QTest::newRow("the latest motion replaces the waiting one") << "+move +stop take take"
                                                                    << "stop none";

        // Taken at 0, the alarm falls due again at 1000: nothing at 999, the alarm at 1000, and
        // then 2000.
        QTest::newRow("the alarm cuts what plays at once, then repeats every second")
            << "+rate take +alarm cut? take due? @999 take @1000 take due?"
            << "rate cut alarm 1000 none alarm 2000";
        QTest::newRow("the alarm never cuts itself, and cuts others when due")
            << "+alarm take @500 cut? take +rate take cut? @1000 cut?"
            << "alarm keep none rate keep cut";
        // Posting the alarm again at 400 neither sounds it at once nor shifts the next one to
        // 1400.
        QTest::newRow("a stop that fails again keeps the alarm's beat")
            << "+alarm take @400 +alarm take @1000 take"
            << "alarm none alarm";
        QTest::newRow("the alarm goes before other sounds") << "+rate +alarm take take"
                                                            << "alarm rate";
        QTest::newRow("a confirmed stop ends the alarm and cuts it")
            << "+alarm take +stop cut? take @1000 take due?"
            << "alarm cut stop none never";
        QTest::newRow("a confirmed move ends the alarm")
            << "+alarm take @100 +move take @1000 take due?"
            << "alarm move none never";
        // The alarms missed at 1000, 2000 and 3000 are not made up for. One sounds at 3500, and
        // the next is counted from there: 3500 + 1000 = 4500.
        QTest::newRow("after a stall, one alarm and then on the beat")
            << "+alarm take @3500 take take due?"
            << "alarm alarm none 4500";

        QTest::newRow("muting cuts what plays and drops what waits")
            << "+rate +tracking take mute cut? take"
            << "rate cut none";
        // Sounds posted while muted are not kept for later, so unmuting brings none of them back.
        QTest::newRow("muted, nothing is taken in") << "mute +move +stop +rate unmute take"
                                                    << "none";
        // While muted nothing falls due, so a player that sleeps until the next alarm is not woken
        // for it.
        QTest::newRow("muted, the alarm is silent") << "+alarm mute take @1000 take due?"
                                                    << "none none never";
        // Muting silences the alarm without ending it: it is overdue at 2500, sounds on the first
        // take, and its beat goes on from there.
        QTest::newRow("unmuted before the stop is confirmed, the alarm sounds at once")
            << "+alarm take mute @2500 unmute take due?"
            << "alarm alarm 3500";
        // The stop's own sound is dropped, but its effect on the alarm is not.
        QTest::newRow("a stop confirmed while muted still ends the alarm")
            << "+alarm mute +stop unmute take due?"
            << "none never";
    }
    void schedule() {
        QFETCH(QString, script);
        QFETCH(QString, said);
        QCOMPARE(run(script), said);
    }
};

QTEST_APPLESS_MAIN(TestToneSchedule)
#include "test_tone_schedule.moc"
