#pragma once

// The window as after an earlier session, for the tests of the whole window in the guest:
// a saved mouse and mount name, FakeMountServer as the INDI server (in the test process,
// on the guest's loopback) and a catcher for the window's boxes. Declared in the order they
// must go up; the window goes first, while the server still answers its last stop.

#include "tests/support/indi/fake_mount_server.h"
#include "tests/ui/gui_test_support.h"

#include <functional>
#include <memory>

struct FakeMountWindow {
    // `adjust`, where given, changes the saved settings beyond the mount and the mouse.
    explicit FakeMountWindow(const QString& saved_mouse, ModalBoxCatcher::Inspector inspector = {},
                             const std::function<void(Settings&)>& adjust = {});

    ScratchWorkingDirectory directory;
    FakeMountServer server;
    ModalBoxCatcher catcher;
    std::unique_ptr<EkosProxyGUI> window;
};
