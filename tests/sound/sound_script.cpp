// Plays a script of the mount's reports through MountSounds wired to a MountLink as a
// window wires them: the link's reports are emitted from a thread standing in for the
// link's own and reach the sounds queued on the main thread, as in the program; the
// window's own steps run on the main thread. Prints nothing of its own on standard output,
// which is left to the sounds.
//
//   sound_script [--muted] [--volume N] STEP...
// The link's reports: move, move_lost, move_refused, under_way, unconfirmed, stop,
// tracking:on, tracking:off, tracking_lost, tracking_refused, rate:LABEL (one of RATES),
// rate_refused, link_poor, link_good. The window's: alert, mute, unmute, volume:N, flood:N (N
// reports at once; standard error says how long posting them took). And wait:MS.

#include "indi/ekos_mount_proxy.h"
#include "mount/mount_link.h"
#include "sound/mount_sounds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

const QStringList RATES = {"1x", "2x", "3x", "4x", "5x", "6x", "7x", "8x", "9x", "10x"};

// What the window's wiring (ui/mount_sound_wiring) does to give the mount's reports a sound.
// `rate_index` finds a rate's place in the mount's list; in a window, the list is the
// link's snapshot's, which a link without a server does not have.
void wire(MountLink& link, MountSounds& sounds, std::function<int(const QString&)> rate_index) {
    QObject::connect(&link, &MountLink::direction_changed, &sounds, &MountSounds::move_confirmed);
    QObject::connect(&link, &MountLink::move_failed, &sounds, &MountSounds::move_failed);
    QObject::connect(&link, &MountLink::stop_unconfirmed, &sounds, &MountSounds::stop_unconfirmed);
    QObject::connect(&link, &MountLink::stop_confirmed, &sounds, &MountSounds::stop_confirmed);
    QObject::connect(&link, &MountLink::tracking_changed, &sounds, &MountSounds::tracking_changed);
    QObject::connect(&link, &MountLink::tracking_failed, &sounds, &MountSounds::tracking_failed);
    QObject::connect(
        &link, &MountLink::slew_rate_changed, &sounds,
        [&sounds, rate_index](const QString& label) { sounds.rate_changed(rate_index(label)); });
    QObject::connect(&link, &MountLink::slew_rate_failed, &sounds, &MountSounds::slew_rate_failed);
    QObject::connect(&link, &MountLink::link_health_changed, &sounds,
                     [&sounds](const LinkHealthReport& health) {
                         if (health.poor())
                             sounds.link_turned_poor();
                         else
                             sounds.link_good_again();
                     });
}

void flood(MountSounds& sounds, int count) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        switch (i % 4) {
        case 0:
            sounds.move_confirmed();
            break;
        case 1:
            sounds.stop_confirmed();
            break;
        case 2:
            sounds.rate_changed(i % 10);
            break;
        default:
            sounds.stop_unconfirmed();
        }
    }
    std::fprintf(stderr, "flood: %d reports in %.3f ms\n", count, timer.nsecsElapsed() / 1e6);
}

// The window's own steps, on the main thread as the window takes them. The script's thread
// calls them by name, so that what crosses between the threads is copied by Qt itself: Qt
// orders its queue in a way that ThreadSanitizer cannot see, and a functor of ours built on
// one thread and run on the other would look like a race.
class WindowSteps : public QObject {
    Q_OBJECT

public:
    explicit WindowSteps(MountSounds& sounds)
        : sounds_(sounds) {}

    Q_INVOKABLE void perform(const QString& step, const QString& value) {
        if (step == QLatin1String("alert"))
            sounds_.driver_alert();
        else if (step == QLatin1String("mute") || step == QLatin1String("unmute"))
            sounds_.set_muted(step == QLatin1String("mute"));
        else if (step.startsWith(QLatin1String("volume:")))
            sounds_.set_volume(value.toInt());
        else if (step.startsWith(QLatin1String("flood:")))
            flood(sounds_, value.toInt());
    }

private:
    MountSounds& sounds_;
};

// On the main thread, as the window would; returns once done.
void on_window(WindowSteps& window, const QString& step, const QString& value) {
    QMetaObject::invokeMethod(&window, "perform", Qt::BlockingQueuedConnection,
                              Q_ARG(QString, step), Q_ARG(QString, value));
}

// Emits the link's reports from this thread; false on a step it does not know.
bool run_step(const QString& step, MountLink& link, WindowSteps& window) {
    const QString value = step.section(':', 1);
    const QString reason = QStringLiteral("parked: unpark it first");
    if (step == QLatin1String("move"))
        emit link.direction_changed(QStringLiteral("WEST / LEFT"));
    else if (step == QLatin1String("move_lost"))
        emit link.move_failed(QStringLiteral("WEST / LEFT"), QString());
    else if (step == QLatin1String("move_refused"))
        emit link.move_failed(QStringLiteral("WEST / LEFT"), reason);
    else if (step == QLatin1String("under_way"))
        emit link.stop_under_way();
    else if (step == QLatin1String("unconfirmed"))
        emit link.stop_unconfirmed();
    else if (step == QLatin1String("stop"))
        emit link.stop_confirmed();
    else if (step == QLatin1String("tracking:on") || step == QLatin1String("tracking:off"))
        emit link.tracking_changed(value == QLatin1String("on"));
    else if (step == QLatin1String("tracking_lost"))
        emit link.tracking_failed(false, QString());
    else if (step == QLatin1String("tracking_refused"))
        emit link.tracking_failed(false, reason);
    else if (step.startsWith(QLatin1String("rate:")))
        emit link.slew_rate_changed(value);
    else if (step == QLatin1String("rate_refused"))
        emit link.slew_rate_failed(QStringLiteral("4x"), reason);
    else if (step == QLatin1String("link_poor"))
        emit link.link_health_changed(
            {LinkHealthReport::Cause::RoundTrip, std::chrono::milliseconds(640), {}});
    else if (step == QLatin1String("link_good"))
        emit link.link_health_changed(LinkHealthReport{});
    else if (step == QLatin1String("alert") || step == QLatin1String("mute") ||
             step == QLatin1String("unmute") || step.startsWith(QLatin1String("volume:")) ||
             step.startsWith(QLatin1String("flood:")))
        on_window(window, step, value);
    else if (step.startsWith(QLatin1String("wait:")))
        std::this_thread::sleep_for(std::chrono::milliseconds(value.toInt()));
    else
        return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList steps = app.arguments().mid(1);
    bool muted = false;
    int volume = MountSounds::DEFAULT_VOLUME;
    while (!steps.isEmpty() && steps.first().startsWith(QLatin1String("--"))) {
        const QString option = steps.takeFirst();
        if (option == QLatin1String("--muted"))
            muted = true;
        else if (option == QLatin1String("--volume") && !steps.isEmpty())
            volume = steps.takeFirst().toInt();
        else
            return 2;
    }

    MountLink link;
    MountSounds sounds(muted, volume);
    wire(link, sounds, [](const QString& label) { return RATES.indexOf(label); });
    WindowSteps window(sounds);

    int code = 0;
    std::thread script([&] {
        for (const QString& step : steps) {
            if (!run_step(step, link, window)) {
                std::fprintf(stderr, "unknown step: %s\n", qPrintable(step));
                code = 2;
                break;
            }
        }
        QMetaObject::invokeMethod(&app, "quit", Qt::QueuedConnection);
    });
    app.exec();
    script.join();
    return code;
}

#include "sound_script.moc"
