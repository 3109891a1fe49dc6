#pragma once

// The INDI vocabulary of the mount link: the XML of every command and every query it sends
// to the mount named `device_name`, as pure functions. The session and the connections of
// EkosMountProxy send these same texts; tests read them without a server.

#include "indi/indi_xml.h"
#include "indi/motion.h"

#include <QString>
#include <QStringList>

namespace indi_commands {

// `device_name` quoted for an XML attribute, quotes included.
QString _dev(const QString& device_name);
QString _switch_xml(const QString& device_name, const QString& prop_name,
                    const SwitchStateList& states);

QString move_xml(const QString& device_name, Motion motion);
// The axis of `motion` off, then `motion` on: a move the mount already makes, sent so that
// the driver starts it anew at the rate it has now. INDI's telescope base class passes a
// move in the direction under way to no driver, and drivers such as the simulator's take
// the rate only when a move starts.
QString move_again_xml(const QString& device_name, Motion motion);
// Both axes off; `axis`'s half alone, or both halves north-south first.
QString stop_xml(const QString& device_name, MotionAxis axis);
QString stop_xml(const QString& device_name);
QString tracking_xml(const QString& device_name, bool on);
// Every rate of `names` in order, the one at `index` on.
QString slew_rate_xml(const QString& device_name, const QStringList& names, int index);
QString abort_xml(const QString& device_name);
// TELESCOPE_PARK with PARK on and UNPARK off (`parking`), or the other way round.
QString park_xml(const QString& device_name, bool parking);
// A timed guide pulse of `milliseconds` towards `motion`, 0 for the other direction.
QString guide_pulse_xml(const QString& device_name, Motion motion, int milliseconds);
// The request for the mount's properties (all of them without a name).
QString query_xml(const QString& device_name, const QString& property = QString());
// The read-back of both motion properties, and with `timed_guide` both timed guide
// properties too.
QString motion_query_xml(const QString& device_name, bool timed_guide);

} // namespace indi_commands
