#pragma once

// A second, ordinary reader of a test device: it stops seeing events while someone holds
// the grab. uinput hands an event to every reader before its write returns, so whether
// the reader got a probe is known at once, with no waiting.

#include <QString>

class UinputDevice;

class GrabProbe {
public:
    GrabProbe(UinputDevice& device, const QString& node);
    ~GrabProbe();
    GrabProbe(const GrabProbe&) = delete;
    GrabProbe& operator=(const GrabProbe&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Sends a scan-code frame, which the gesture rules ignore; true if this reader got it.
    bool sees_events();
    // True once someone holds the grab, within about five seconds.
    bool wait_until_grabbed();
    // The number of events this reader had pending.
    int drain();

private:
    UinputDevice& device_;
    const int fd_;
};
