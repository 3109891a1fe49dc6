// The mount's sounds through the real sound path: MountSounds wired to a MountLink's
// signals (tests/sound/sound_script.cpp), its player, alsa-lib and its "default" device, as
// set by an ~/.asoundrc in a home of the test's own. There, "default" is ALSA's `file`
// plugin, which keeps every sample the program writes in a raw file, in front of a
// stand-in sound card (tests/support/alsa) that plays in real time as a card does, so
// that writes wait for room and a sound can be cut while it plays. Each run is a process
// of its own: alsa-lib reads its configuration once per process.

#include "sound/mount_tones.h"
#include "sound/tone_renderer.h"
#include "tests/sound/heard_tones.h"
#include "tests/support/process/test_process.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

Q_DECLARE_METATYPE(std::vector<TonePlan>)

namespace {

enum class Device {
    TestCard,
    // A card that fails like an unplugged one after its first tenth of a second.
    FailingCard,
    // No card by the name the configuration gives.
    Missing,
};

struct Run {
    int exit_code = -1;
    QStringList out;
    QString err;
    std::vector<std::int16_t> samples;
};

QString asoundrc(Device device, const QString& raw_file) {
    if (device == Device::Missing)
        return QStringLiteral("pcm.!default {\n  type hw\n  card \"CorvalenNoSuchCard\"\n}\n");
    return QStringLiteral("pcm_type.corvalen_test_card {\n  lib \"%1\"\n}\n"
                          "pcm.card {\n  type corvalen_test_card\n%2}\n"
                          "pcm.!default {\n  type file\n  slave.pcm \"card\"\n"
                          "  file \"%3\"\n  format \"raw\"\n}\n")
        .arg(QStringLiteral(CORVALEN_TEST_CARD),
             device == Device::FailingCard ? QStringLiteral("  fail_after 4800\n") : QString(),
             raw_file);
}

Run play(const QStringList& arguments, Device device = Device::TestCard) {
    Run run;
    QTemporaryDir home;
    const QString raw_file = home.filePath(QStringLiteral("out.raw"));
    QFile config(home.filePath(QStringLiteral(".asoundrc")));
    if (!config.open(QIODevice::WriteOnly) || config.write(asoundrc(device, raw_file).toUtf8()) < 0)
        return run;
    config.close();

    TestProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("ALSA_CONFIG_PATH"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(CORVALEN_SOUND_SCRIPT), arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("(did not end)");
        return run;
    }
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());

    QFile raw(raw_file);
    if (raw.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = raw.readAll();
        run.samples.resize(std::size_t(bytes.size()) / sizeof(std::int16_t));
        if (!run.samples.empty())
            std::memcpy(run.samples.data(), bytes.constData(),
                        run.samples.size() * sizeof(std::int16_t));
    }
    return run;
}

QStringList words(const char* script) {
    return QString::fromLatin1(script).split(' ', Qt::SkipEmptyParts);
}

std::vector<TonePlan> times(int count, const SoundCue& cue) {
    return std::vector<TonePlan>(std::size_t(count), cue.plan);
}

std::vector<TonePlan> operator+(std::vector<TonePlan> plans, const std::vector<TonePlan>& more) {
    plans.insert(plans.end(), more.begin(), more.end());
    return plans;
}

// A run that went as a run with a sound device should: nothing on standard output, no
// "No sound" line and no word from alsa-lib on standard error.
#define CHECK_QUIET_RUN(run)                                                                       \
    do {                                                                                           \
        QVERIFY2((run).exit_code == 0, qPrintable((run).err));                                     \
        QVERIFY2((run).out.isEmpty(), qPrintable((run).out.join('\n')));                           \
        QVERIFY2(!(run).err.contains(QLatin1String("No sound")), qPrintable((run).err));           \
        QVERIFY2(!(run).err.contains(QLatin1String("ALSA")), qPrintable((run).err));               \
    } while (false)

const QRegularExpression NO_SOUND_LINE(
    QStringLiteral("^No sound: the sound device \"default\" .+; the mount's tones are off\\.$"));

} // namespace

class TestSoundOutput : public QObject {
    Q_OBJECT

private slots:
    void reports_sound_as_planned_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<std::vector<TonePlan>>("sounds");
        using namespace mount_tones;

        QTest::newRow("a move, then its stop")
            << words("move wait:200 stop wait:200")
            << times(1, move_confirmed()) + times(1, stop_confirmed());
        QTest::newRow("tracking on, then off")
            << words("tracking:on wait:400 tracking:off wait:400")
            << times(1, tracking(true)) + times(1, tracking(false));
        QTest::newRow("each rate by its place in the list")
            << words("rate:1x wait:300 rate:4x wait:700 rate:2x wait:400")
            << times(1, rate(0)) + times(1, rate(3)) + times(1, rate(1));
        QTest::newRow("refusals and the driver's alerts")
            << words("move_refused wait:700 tracking_refused wait:700 rate_refused wait:700 "
                     "alert wait:700")
            << times(4, refusal());
        QTest::newRow("the link turned poor, then good again")
            << words("link_poor wait:800 link_good wait:400")
            << times(1, link_poor()) + times(1, link_good_again());
        QTest::newRow("nothing the mount did not do, and nothing while a stop is under way")
            << words("move_lost tracking_lost rate:unknown under_way wait:300 stop wait:200")
            << times(1, stop_confirmed());

        // The alarm takes 0.36 s of every second: each row ends its waits 0.24 s or more
        // from the start or end of one.
        QTest::newRow("the alarm, once a second until the stop")
            << words("unconfirmed wait:3600 stop wait:700")
            << times(4, stop_alarm()) + times(1, stop_confirmed());
        QTest::newRow("the alarm of a stop that fails again and again keeps its beat")
            << words("unconfirmed wait:500 unconfirmed wait:500 unconfirmed wait:500 "
                     "unconfirmed wait:500 unconfirmed wait:600 stop wait:700")
            << times(3, stop_alarm()) + times(1, stop_confirmed());
        QTest::newRow("the alarm ends with a confirmed move too")
            << words("unconfirmed wait:1600 move wait:700")
            << times(2, stop_alarm()) + times(1, move_confirmed());
        QTest::newRow("the alarm stops when muted and is back when unmuted before the stop")
            << words("unconfirmed wait:600 mute wait:2000 unmute wait:600 stop wait:300")
            << times(2, stop_alarm()) + times(1, stop_confirmed());
    }
    void reports_sound_as_planned() {
        QFETCH(QStringList, script);
        QFETCH(std::vector<TonePlan>, sounds);
        const Run run = play(script);
        CHECK_QUIET_RUN(run);
        const QString wrong = mismatch(heard_tones(run.samples), planned_tones(sounds));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void a_stop_cuts_the_rate_pips() {
        // Ten pips take 1.2 s; the stop comes 0.25 s in.
        const Run run = play(words("rate:10x wait:250 stop wait:300"));
        CHECK_QUIET_RUN(run);
        const QVector<HeardTone> heard = heard_tones(run.samples);
        QVERIFY2(heard.size() >= 2, qPrintable(describe(heard)));
        const QVector<HeardTone> stop = planned_tones({mount_tones::stop_confirmed().plan});
        const QString wrong = mismatch(heard.mid(heard.size() - 1), stop);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        const QVector<HeardTone> pips = heard.mid(0, heard.size() - 1);
        qInfo("pips before the stop: %d", int(pips.size()));
        // Those up to the stop, and one more for what the buffer held and the thread's
        // wake-up; all ten would mean the stop waited for the rest.
        QVERIFY2(pips.size() <= 5, qPrintable(describe(heard)));
        for (const HeardTone& pip : pips)
            QVERIFY2(std::abs(pip.frequency_hz - 880) < 9, qPrintable(describe(heard)));
    }

    void muted_nothing_plays_data() {
        QTest::addColumn<QStringList>("script");
        QTest::newRow("muted from the start")
            << (QStringList{"--muted"} +
                words("move stop tracking:on rate:3x move_refused unconfirmed wait:1500 stop"));
        QTest::newRow("muted before the reports")
            << words("mute move stop tracking:on rate:3x alert unconfirmed wait:1500 stop");
    }
    void muted_nothing_plays() {
        QFETCH(QStringList, script);
        const Run run = play(script);
        CHECK_QUIET_RUN(run);
        QVERIFY2(heard_tones(run.samples).isEmpty(),
                 qPrintable(describe(heard_tones(run.samples))));
    }

    void the_volume_sets_the_loudness_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<int>("volume");
        QTest::newRow("full") << (QStringList{"--volume", "100"} + words("move wait:200")) << 100;
        QTest::newRow("half, from the start")
            << (QStringList{"--volume", "50"} + words("move wait:200")) << 50;
        QTest::newRow("changed on the way") << words("volume:30 move wait:200") << 30;
    }
    void the_volume_sets_the_loudness() {
        QFETCH(QStringList, script);
        QFETCH(int, volume);
        const Run run = play(script);
        CHECK_QUIET_RUN(run);
        const QVector<HeardTone> heard = heard_tones(run.samples);
        QCOMPARE(heard.size(), 1);
        const double peak = ToneRenderer::peak(volume);
        QVERIFY2(std::abs(heard[0].peak - peak) <= 0.01 * peak + 1,
                 qPrintable(QStringLiteral("peak %1, expected %2").arg(heard[0].peak).arg(peak)));
    }

    void without_a_device_it_says_so_once_and_never_waits_data() {
        QTest::addColumn<int>("device");
        QTest::addColumn<QStringList>("script");
        QTest::newRow("none at the start")
            << int(Device::Missing)
            << words("flood:1000 move unconfirmed wait:1200 stop tracking:on flood:1000 wait:200");
        QTest::newRow("one that fails while it plays")
            << int(Device::FailingCard)
            << words("tracking:on wait:400 move wait:200 unconfirmed wait:1200 stop flood:1000 "
                     "wait:200");
    }
    void without_a_device_it_says_so_once_and_never_waits() {
        QFETCH(int, device);
        QFETCH(QStringList, script);
        const Run run = play(script, Device(device));
        QVERIFY2(run.exit_code == 0, qPrintable(run.err));
        // Said once, as a diagnostic: on standard error, with nothing on standard output.
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out.join('\n')));
        const QStringList said = run.err.split('\n').filter(QStringLiteral("No sound"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(NO_SOUND_LINE.match(said[0]).hasMatch(), qPrintable(said[0]));
        QVERIFY2(!run.err.contains(QLatin1String("ALSA")), qPrintable(run.err));
        // Every flood of reports returned (and says how long it took).
        const int floods = script.filter(QStringLiteral("flood:")).size();
        QCOMPARE(run.err.count(QStringLiteral("flood: 1000 reports in")), floods);
        qInfo("%s", qPrintable(run.err.trimmed()));
    }
};

QTEST_GUILESS_MAIN(TestSoundOutput)
#include "test_sound_output.moc"
