#include "input/mouse_detect_thread.h"

// Placeholder until the detection loop lands.
MouseDetectThread::MouseDetectThread(double timeout_sec, QObject* parent)
    : QThread(parent)
    , timeout_sec(timeout_sec)
{
}

void MouseDetectThread::run() {}
