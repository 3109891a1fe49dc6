#include "sound/alsa_pcm.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <mutex>

namespace {

// alsa-lib prints its own reasons on standard error, several lines for one missing
// device; the player says once, in one line, what it means for the user.
void quiet(const char*, int, const char*, int, const char*, ...) {}

} // namespace

AlsaPcm::AlsaPcm() = default;

AlsaPcm::~AlsaPcm() = default;

void AlsaPcm::Closer::operator()(_snd_pcm* pcm) const {
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
}

int AlsaPcm::open(const char* device) {
    static std::once_flag quieted;
    std::call_once(quieted, [] { snd_lib_error_set_handler(quiet); });
    close();
    snd_pcm_t* opened = nullptr;
    int error = snd_pcm_open(&opened, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error < 0)
        return error;
    std::unique_ptr<_snd_pcm, Closer> pcm(opened);
    // Resampling allowed: "default" converts for a card that does not take 48 kHz.
    error = snd_pcm_set_params(opened, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                               SAMPLE_RATE, 1, BUFFER_MS * 1000);
    if (error < 0)
        return error;
    // Playing starts with the first sample written rather than once the buffer is full.
    snd_pcm_sw_params_t* software = nullptr;
    snd_pcm_sw_params_alloca(&software);
    error = snd_pcm_sw_params_current(opened, software);
    if (error >= 0)
        error = snd_pcm_sw_params_set_start_threshold(opened, software, 1);
    if (error >= 0)
        error = snd_pcm_sw_params(opened, software);
    if (error < 0)
        return error;
    pcm_ = std::move(pcm);
    return 0;
}

void AlsaPcm::close() {
    pcm_.reset();
}

long AlsaPcm::write(const std::int16_t* samples, long count) {
    const snd_pcm_sframes_t taken = snd_pcm_writei(pcm_.get(), samples, snd_pcm_uframes_t(count));
    if (taken >= 0 || taken == -EAGAIN)
        return taken;
    // An underrun (the stream ran dry between two sounds), a suspend or a signal.
    const int recovered = snd_pcm_recover(pcm_.get(), int(taken), 1);
    return recovered < 0 ? recovered : 0;
}

void AlsaPcm::wait_for_room(std::chrono::milliseconds timeout) {
    // An error shows in the next write.
    snd_pcm_wait(pcm_.get(), int(timeout.count()));
}

std::chrono::microseconds AlsaPcm::queued() {
    snd_pcm_sframes_t frames = 0;
    if (snd_pcm_delay(pcm_.get(), &frames) < 0 || frames < 0)
        return std::chrono::microseconds(0);
    return std::chrono::microseconds(std::int64_t(frames) * 1000000 / SAMPLE_RATE);
}

void AlsaPcm::stop() {
    snd_pcm_drop(pcm_.get());
    snd_pcm_prepare(pcm_.get());
}

QString AlsaPcm::error_text(int error) {
    return QString::fromLocal8Bit(snd_strerror(error));
}
