#pragma once

// Who holds a test mouse, seen from a second, ordinary reader of its event node: the
// kernel's exclusive grab (EVIOCGRAB) is refused as busy while another reader holds it, and
// a grabbed device's events reach no one else.

#include <QString>

class UinputDevice;

// Whether someone holds the exclusive grab of `node` now.
bool grabbed_by_someone(const QString& node);
// True once someone holds the grab of `node`, within about five seconds: from then on the
// capture worker reads every event the mouse sends.
bool wait_until_grabbed(const QString& node);
// Whether a click of `code` on `mouse` reaches a plain reader of `node`, press and release.
bool click_reaches_a_reader(UinputDevice& mouse, const QString& node, unsigned int code);
