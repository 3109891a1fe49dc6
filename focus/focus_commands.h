#pragma once

// The XML of every command the focus link sends to the focuser named `device_name`, as pure
// functions that tests read without a server.

#include <QString>

namespace focus_commands {

QString absolute_xml(const QString& device_name, int position);
// The direction of the next relative or timed move.
QString direction_xml(const QString& device_name, bool outward);
QString relative_xml(const QString& device_name, int steps);
QString timer_xml(const QString& device_name, int milliseconds);
QString abort_xml(const QString& device_name);

} // namespace focus_commands
