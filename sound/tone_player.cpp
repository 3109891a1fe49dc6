/*
 * Runs the sound thread and the calls that feed it. The owner's calls change the schedule, the
 * volume and the quit flag under mutex_; post, set_muted and the destructor also signal changed_.
 * The thread's loop in run() opens the device, takes a due cue, plays it, and otherwise sleeps
 * until the next alarm beat, the end of the stream or a signal. It lets go of the lock around
 * device calls, so each pass looks at the shared state afresh.
 */
#include "sound/tone_player.h"

#include "platform/diagnostics.h"
#include "sound/tone_renderer.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace {

constexpr std::chrono::milliseconds PERIOD{AlsaPcm::PERIOD_MS};
// Rendered samples go to the device unconverted, so unequal rates would shift every pitch and
// length.
static_assert(ToneRenderer::SAMPLE_RATE == AlsaPcm::SAMPLE_RATE);

} // namespace

TonePlayer::TonePlayer(bool muted, int volume)
    : volume_(volume) {
    // Needs no lock, as the thread does not exist yet; set before it starts, so that a muted
    // player leaves the device closed.
    schedule_.set_muted(muted);
    thread_ = std::thread([this] { run(); });
}

TonePlayer::~TonePlayer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        changed_.notify_all();
    }
    // Joined after the lock is released: the thread needs mutex_ to see quit_, and would otherwise
    // wait for ever.
    thread_.join();
}

void TonePlayer::post(SoundCue cue) {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_.post(std::move(cue), Clock::now());
    changed_.notify_all();
}

void TonePlayer::set_muted(bool muted) {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_.set_muted(muted);
    changed_.notify_all();
}

void TonePlayer::set_volume(int volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    // No signal needed: run() copies the volume when it takes the next cue.
    volume_ = volume;
}

void TonePlayer::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        const Clock::time_point now = Clock::now();
        // retry_at_ starts at the clock's epoch, so the first pass does not wait; lose_device()
        // moves it ahead.
        if (!pcm_.is_open() && !schedule_.muted() && now >= retry_at_) {
            lock.unlock();
            open_device();
            lock.lock();
            continue;
        }
        if (std::optional<SoundCue> cue = schedule_.take(now)) {
            const int volume = volume_;
            lock.unlock();
            play(*cue, volume);
            lock.lock();
            continue;
        }
        std::optional<Clock::time_point> wake = schedule_.next_due();
        if (stream_live_) {
            if (now >= played_out_at_) {
                // Stopped once played out (having perhaps run dry a moment before, which
                // every sound's closing silence makes harmless), so that the next sound
                // starts a fresh stream rather than recover from an underrun first.
                lock.unlock();
                pcm_.stop();
                stream_live_ = false;
                lock.lock();
                continue;
            }
            // The earlier of the two: with an alarm due in 640 ms and the stream played out in
            // 100, wake after 100.
            wake = std::min(wake.value_or(played_out_at_), played_out_at_);
        }
        // Waits without a condition of its own, since the loop checks everything again after any
        // wake-up.
        if (wake)
            changed_.wait_until(lock, *wake);
        else
            changed_.wait(lock);
    }
    lock.unlock();
    pcm_.close();
}

void TonePlayer::open_device() {
    const int error = pcm_.open(DEVICE);
    if (error == 0) {
        // A device that opens again earns a new message should it fail later.
        said_no_sound_ = false;
        return;
    }
    lose_device(QStringLiteral("the sound device \"%1\" cannot be opened (%2)")
                    .arg(QLatin1String(DEVICE), AlsaPcm::error_text(error)));
}

void TonePlayer::lose_device(const QString& why) {
    pcm_.close();
    stream_live_ = false;
    retry_at_ = Clock::now() + RETRY_AFTER;
    if (said_no_sound_)
        return;
    said_no_sound_ = true;
    print_line(QStringLiteral("No sound: %1; the mount's tones are off.").arg(why));
}

bool TonePlayer::quitting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return quit_;
}

void TonePlayer::play(const SoundCue& cue, int volume) {
    // The cue has already left the schedule, so without a device it is dropped, not saved to sound
    // late.
    if (!pcm_.is_open())
        return;
    ToneRenderer renderer(cue.plan, volume);
    std::array<std::int16_t, ToneRenderer::SAMPLE_RATE * AlsaPcm::PERIOD_MS / 1000> period{};
    for (;;) {
        const int count = renderer.render(period.data(), int(period.size()));
        if (count == 0)
            break;
        if (!write_all(period.data(), count))
            return;
        stream_live_ = true;
        std::lock_guard<std::mutex> lock(mutex_);
        if (quit_)
            return;
        // Asked after each piece written, so a newer sound waits for one piece and what the device
        // has queued, not for the whole plan.
        if (schedule_.must_cut(Clock::now()))
            renderer.cut();
    }
    // Reckons in what is still queued, with a period to spare, so that run() does not stop the
    // stream under the last samples.
    played_out_at_ = Clock::now() + pcm_.queued() + PERIOD;
}

bool TonePlayer::write_all(const std::int16_t* samples, int count) {
    Clock::time_point last_taken = Clock::now();
    int done = 0;
    while (done < count) {
        const long taken = pcm_.write(samples + done, count - done);
        if (taken < 0 && taken != -EAGAIN) {
            lose_device(QStringLiteral("the sound device \"%1\" failed (%2)")
                            .arg(QLatin1String(DEVICE), AlsaPcm::error_text(int(taken))));
            return false;
        }
        const Clock::time_point now = Clock::now();
        if (taken > 0) {
            done += int(taken);
            // Any progress restarts the stall clock: STALL_LIMIT bounds a spell without a sample
            // taken, not the whole write.
            last_taken = now;
            continue;
        }
        if (now - last_taken > STALL_LIMIT) {
            lose_device(QStringLiteral("the sound device \"%1\" stopped taking sound")
                            .arg(QLatin1String(DEVICE)));
            return false;
        }
        // quitting() takes mutex_ itself, so write_all() must be called without it.
        if (quitting())
            return false;
        // Bounded, so that the owner's quit is seen within a couple of periods.
        pcm_.wait_for_room(2 * PERIOD);
    }
    return true;
}
