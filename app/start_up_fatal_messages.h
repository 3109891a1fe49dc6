#pragma once

// Ends the program with status 1 and a line of its own on a fatal Qt message before the
// window is shown (no display to reach, no platform plugin that starts), instead of Qt's
// abort and its core dump: nothing is running yet that would need one. From release() on,
// and outside its life, Qt's messages are handled as they were.

#include <QtGlobal>

class StartUpFatalMessages {
public:
    StartUpFatalMessages();
    ~StartUpFatalMessages();
    StartUpFatalMessages(const StartUpFatalMessages&) = delete;
    StartUpFatalMessages& operator=(const StartUpFatalMessages&) = delete;

    // The window is shown: a fatal message is a fault from now on, and Qt's to handle.
    void release();

private:
    bool installed_ = false;
};
