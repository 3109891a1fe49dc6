#pragma once

// The capture worker in a child process of a test or benchmark, so that they can hold it
// up with SIGSTOP as a loaded machine holds a program up. The child is the same program
// started again with CAPTURE_CHILD_ARGUMENT and the device's node; it prints each request
// the gesture rules make ("west", "stop", "rate +1") on a line of its own.

#include "tests/support/process/test_process.h"

#include <QStringList>

constexpr char CAPTURE_CHILD_ARGUMENT[] = "--capture-child";

// The child's whole main, for argv = {program, CAPTURE_CHILD_ARGUMENT, node}: it runs until
// the worker ends or it is killed.
int run_capture_child(int argc, char** argv);

class CaptureChild {
public:
    explicit CaptureChild(const QString& node);
    ~CaptureChild(); // killed and reaped

    bool started() const { return pid_ > 0; }
    // The next `count` lines, or those that came within `timeout_ms`.
    QStringList read_lines(int count, int timeout_ms);
    // SIGSTOP; true once every thread of the child has stopped (within about five seconds).
    bool hold();
    // SIGCONT.
    bool resume();

private:
    TestProcess process_;
    qint64 pid_ = 0;
};
