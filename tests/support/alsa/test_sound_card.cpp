// An ALSA PCM plugin that stands in for a sound card where there is none: it takes 48 kHz
// S16 mono and consumes it at the sample rate by the monotonic clock, as a card's DMA does,
// so that writes block when its buffer is full, a drain lasts as long as what is left to
// play, and a stream left without data runs dry. It discards what it plays; put ALSA's own
// `file` plugin in front of it to keep a copy. It also notes the moment each sound begins
// to arrive (the first non-zero sample after silence), for the latency benchmark. With
// `fail_after` it fails like a card that is unplugged, after taking that many frames.
//
// In an asoundrc:
//   pcm_type.corvalen_test_card { lib "/path/to/libasound_module_pcm_corvalen_test_card.so" }
//   pcm.card { type corvalen_test_card }      (or: { type corvalen_test_card fail_after 4800 })

#include "tests/support/alsa/test_sound_card.h"

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <new>
#include <string>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

constexpr unsigned RATE = 48000;
// 5 ms: a sine passes through zero now and then, a pause between two sounds is longer.
constexpr snd_pcm_uframes_t ONSET_SILENCE = RATE / 200;

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::atomic<std::int64_t> last_onset_ns{0};
std::atomic<std::uint64_t> onset_count{0};

struct TestCard {
    snd_pcm_ioplug_t io{};
    int timer = -1;
    // Where the stream stood in frames when it started, and when that was.
    snd_pcm_uframes_t start_position = 0;
    std::int64_t started_ns = 0;
    // Frames the application has handed over since the start.
    snd_pcm_uframes_t written = 0;
    // Zero samples in a row: a sound begins after at least ONSET_SILENCE of them.
    snd_pcm_uframes_t zeros = ONSET_SILENCE;
    // 0: never fails.
    long fail_after = 0;
    long taken = 0;
};

TestCard& card_of(snd_pcm_ioplug_t* io) {
    return *static_cast<TestCard*>(io->private_data);
}

int arm_timer(TestCard& card, bool on) {
    // Wakes a blocked writer about once a period, as a card's period interrupt does.
    const long period_ns = on ? long(card.io.period_size * 1000000000ull / RATE) : 0;
    itimerspec spec{};
    spec.it_interval.tv_nsec = period_ns;
    spec.it_value.tv_nsec = period_ns;
    return timerfd_settime(card.timer, 0, &spec, nullptr) < 0 ? -errno : 0;
}

int card_start(snd_pcm_ioplug_t* io) {
    TestCard& card = card_of(io);
    card.start_position = io->hw_ptr;
    card.started_ns = monotonic_ns();
    card.written = io->appl_ptr - io->hw_ptr;
    return arm_timer(card, true);
}

int card_stop(snd_pcm_ioplug_t* io) {
    return arm_timer(card_of(io), false);
}

snd_pcm_sframes_t card_pointer(snd_pcm_ioplug_t* io) {
    TestCard& card = card_of(io);
    if (io->state != SND_PCM_STATE_RUNNING && io->state != SND_PCM_STATE_DRAINING)
        return snd_pcm_sframes_t(io->hw_ptr % io->buffer_size);
    const auto elapsed = snd_pcm_uframes_t((monotonic_ns() - card.started_ns) * RATE / 1000000000);
    if (elapsed > card.written) {
        // Ran dry: a draining stream has simply ended, a running one has underrun.
        if (io->state == SND_PCM_STATE_RUNNING)
            return -EPIPE;
        return snd_pcm_sframes_t((card.start_position + card.written) % io->buffer_size);
    }
    return snd_pcm_sframes_t((card.start_position + elapsed) % io->buffer_size);
}

snd_pcm_sframes_t card_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    TestCard& card = card_of(io);
    if (card.fail_after > 0 && card.taken >= card.fail_after)
        return -ENODEV;
    card.taken += long(size);
    const auto* samples = static_cast<const std::int16_t*>(areas[0].addr) + offset;
    for (snd_pcm_uframes_t i = 0; i < size; ++i) {
        if (samples[i] != 0) {
            if (card.zeros >= ONSET_SILENCE) {
                last_onset_ns.store(monotonic_ns());
                onset_count.fetch_add(1);
            }
            card.zeros = 0;
        } else if (card.zeros < ONSET_SILENCE) {
            ++card.zeros;
        }
    }
    if (io->state == SND_PCM_STATE_RUNNING || io->state == SND_PCM_STATE_DRAINING)
        card.written += size;
    return snd_pcm_sframes_t(size);
}

int card_prepare(snd_pcm_ioplug_t* io) {
    TestCard& card = card_of(io);
    card.written = 0;
    card.zeros = ONSET_SILENCE;
    return arm_timer(card, false);
}

int card_poll_revents(snd_pcm_ioplug_t* io, pollfd* pfd, unsigned int nfds,
                      unsigned short* revents) {
    std::uint64_t expirations = 0;
    if (nfds > 0 && (pfd[0].revents & POLLIN) &&
        read(card_of(io).timer, &expirations, sizeof expirations) < 0 && errno != EAGAIN)
        return -errno;
    *revents = (nfds > 0 && (pfd[0].revents & POLLIN)) ? POLLOUT : 0;
    return 0;
}

int card_close(snd_pcm_ioplug_t* io) {
    TestCard* card = &card_of(io);
    close(card->timer);
    delete card;
    return 0;
}

const snd_pcm_ioplug_callback_t CALLBACKS = [] {
    snd_pcm_ioplug_callback_t callbacks{};
    callbacks.start = card_start;
    callbacks.stop = card_stop;
    callbacks.pointer = card_pointer;
    callbacks.transfer = card_transfer;
    callbacks.prepare = card_prepare;
    callbacks.poll_revents = card_poll_revents;
    callbacks.close = card_close;
    return callbacks;
}();

int set_constraints(snd_pcm_ioplug_t* io) {
    const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    const unsigned formats[] = {SND_PCM_FORMAT_S16_LE};
    int error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
    if (error >= 0)
        error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats);
    if (error >= 0)
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 1);
    if (error >= 0)
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, RATE, RATE);
    // From 2.5 ms to 1 s, like a common card.
    if (error >= 0)
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 240, 96000);
    if (error >= 0)
        error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    return error;
}

} // namespace

extern "C" {

std::int64_t corvalen_test_card_last_onset_ns(std::uint64_t* count) {
    *count = onset_count.load();
    return last_onset_ns.load();
}

SND_PCM_PLUGIN_DEFINE_FUNC(corvalen_test_card) {
    (void)root;
    if (stream != SND_PCM_STREAM_PLAYBACK)
        return -EINVAL;
    long fail_after = 0;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(entry, &id) < 0)
            continue;
        const std::string key = id;
        if (key == "comment" || key == "type" || key == "hint")
            continue;
        if (key != "fail_after" || snd_config_get_integer(entry, &fail_after) < 0)
            return -EINVAL;
    }
    auto* card = new (std::nothrow) TestCard;
    if (card == nullptr)
        return -ENOMEM;
    card->fail_after = fail_after;
    card->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (card->timer < 0) {
        const int error = -errno;
        delete card;
        return error;
    }
    card->io.version = SND_PCM_IOPLUG_VERSION;
    card->io.name = "Corvalen test sound card";
    card->io.callback = &CALLBACKS;
    card->io.private_data = card;
    card->io.poll_fd = card->timer;
    card->io.poll_events = POLLIN;
    card->io.mmap_rw = 0;
    int error = snd_pcm_ioplug_create(&card->io, name, stream, mode);
    if (error < 0) {
        close(card->timer);
        delete card;
        return error;
    }
    error = set_constraints(&card->io);
    if (error < 0) {
        snd_pcm_ioplug_delete(&card->io);
        return error;
    }
    *pcmp = card->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(corvalen_test_card)

} // extern "C"
