#pragma once

// What a test of the whole window against Debian's INDI server and telescope simulator in
// the guest stands on: the simulator and a uinput wheel mouse for the whole test case, and
// a window opened afresh for each test, as after an earlier session that saved a mount name
// and the mouse.

#include "input/gesture_mapper.h"
#include "settings/config_file.h"
#include "tests/support/indi/indi_simulator.h"
#include "tests/support/uinput/uinput_device.h"
#include "tests/ui/gui_test_support.h"

#include <memory>

class SimulatorWindow {
public:
    // How long the window may take to do as asked: generous, since the guest runs under
    // emulation on a machine that may be busy.
    static constexpr int LIMIT_MS = 15000;
    // From a release to a press the mapper must take as a plain one: past the quick-press
    // window between the events' kernel times, which a wait of the test's can only lengthen.
    static constexpr int PLAIN_PRESS_PAUSE_MS =
        static_cast<int>(GestureMapper::DOUBLE_CLICK_TIMEOUT.count()) + 50;
    // From a release to a quick second press, as a user double-clicks: past the debounce's
    // bounce time, and far enough inside the quick-press window for a loaded guest.
    static constexpr int QUICK_PRESS_PAUSE_MS = 100;

    // Starts the simulator and makes the mouse; false with `*error` set when either fails.
    bool set_up(QString* error);
    // Only the mouse, for a test that starts servers of its own.
    bool make_mouse(QString* error);
    void open_window(const QString& saved_mount);
    // As after a session that saved `settings`, with this test's mouse; the window's port is
    // the simulator's, or `port` for a server of the test's own.
    void open_window(Settings settings);
    void open_window(Settings settings, int port);
    // Control mode, once the capture worker holds the mouse's grab.
    bool start_control();
    // The window closed and gone, with its workers and the files of its session; the mouse's
    // left button up, since a button left down would swallow the next press.
    void close_window();

    IndiSimulator simulator;
    std::unique_ptr<UinputDevice> mouse;
    QString node;
    std::unique_ptr<ScratchWorkingDirectory> directory;
    std::unique_ptr<ModalBoxCatcher> catcher;
    std::unique_ptr<EkosProxyGUI> window;
    // The real capture workers the window has made since it opened.
    int captures_created = 0;
};

// Skips the test when indiserver and its tools are not installed, unless
// CORVALEN_REQUIRE_ALL=1 asks for failure.
#define REQUIRE_INDI_SIMULATOR()                                                                   \
    do {                                                                                           \
        const QString missing_ = IndiSimulator::missing_tools();                                   \
        if (!missing_.isEmpty()) {                                                                 \
            if (qEnvironmentVariableIntValue("CORVALEN_REQUIRE_ALL") == 1)                         \
                QFAIL(qPrintable(missing_));                                                       \
            QSKIP(qPrintable(missing_));                                                           \
        }                                                                                          \
    } while (false)
