#include "input/mouse_capture_thread.h"

#include "mount/ekos_mount_proxy.h"

// Placeholder until the capture loop lands.
MouseCaptureThread::MouseCaptureThread(EkosMountProxy& proxy, QString target_device_path,
                                       QObject* parent)
    : QThread(parent)
    , target_device_path(std::move(target_device_path))
    , proxy_(proxy)
{
}

MouseCaptureThread::~MouseCaptureThread() { stop_thread(); }

void MouseCaptureThread::stop_thread()
{
    running_ = false;
    requestInterruption();
    wait();
}

void MouseCaptureThread::run() {}

void MouseCaptureThread::_handle_event(int, int, int) {}
