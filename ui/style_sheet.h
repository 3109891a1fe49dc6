#pragma once

// The window's dark style; it reaches every message box too, since each is parented to
// the window.

#include <QString>

QString window_style_sheet();
