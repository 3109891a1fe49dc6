#pragma once

// The mount as its driver last told it, kept from the messages of the live session: the one
// place where the program knows whether the mount is there, connected, moving, tracking,
// parked, at which slew rate and where it points. A value: the window gets copies.

#include "indi/indi_message.h"
#include "indi/motion.h"
#include "indi/mount_answer.h"

#include <QHash>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// One switch property as the driver last sent it.
struct SwitchProperty {
    PropertyState state = PropertyState::Idle;
    QStringList names;
    QStringList labels; // shortened for display
    QVector<bool> on;

    bool is_on(const char* member) const;
    bool any_on() const { return on.contains(true); }
    // The last member that is on, or -1.
    int on_index() const { return on.lastIndexOf(true); }
};

struct NumberProperty {
    PropertyState state = PropertyState::Idle;
    QStringList names;
    QVector<double> values; // NaN where the driver's text was not a number

    std::optional<double> value(const char* member) const;
};

enum class PierSide { Unknown, East, West };

// The park as the driver reports it in TELESCOPE_PARK, judged by its state first: INDI's
// telescope base class writes the client's request into the switches before it asks the
// mount, so on an Alert the switches may be a refused request echoed, and the mount is as
// the driver last reported it settled (Ok or Idle).
enum class ParkState {
    NoPark,    // the driver defines no TELESCOPE_PARK
    Unparked,  // UNPARK on, settled; or an Alert after it
    Parked,    // PARK on, settled; or an Alert after it
    Parking,   // Busy with PARK on: on the way to the park position
    Unparking, // Busy otherwise
    Unknown,   // neither on, with nothing settled before
};

// What the driver tells of the mount's axes: equatorial (right ascension and declination),
// alt-az (altitude and azimuth), or nothing that can be relied on.
enum class MountKind { Unknown, Equatorial, AltAz };

struct SlewRates {
    QStringList names;
    QStringList labels;
    int current = -1; // -1 when no rate is on

    bool empty() const { return names.isEmpty(); }
    QString current_label() const { return labels.value(current); }
};

struct SkyPosition {
    double ra_hours = 0;
    double dec_degrees = 0;
};

struct HorizontalPosition {
    double alt_degrees = 0;
    double az_degrees = 0;
};

class MountState {
public:
    // Display bounds: a driver's texts may be any length.
    static constexpr int MAX_LABEL_CHARS = 40;
    static constexpr int MAX_MESSAGE_CHARS = 240;
    // A mount's driver defines under a hundred properties with a handful of members each;
    // a server that sends far more is not a mount's, and what is past these is left out.
    static constexpr int MAX_PROPERTIES = 1024;
    static constexpr int MAX_MEMBERS = 64;

    // What an applied message changed, as bits.
    enum Change : unsigned {
        NothingChanged = 0,
        Presence = 1u << 0,
        Connection = 1u << 1,
        Motion = 1u << 2,
        Tracking = 1u << 3,
        SlewRate = 1u << 4,
        Park = 1u << 5,
        Pier = 1u << 6,
        Position = 1u << 7,
        DriverMessage = 1u << 8,
        DriverAlert = 1u << 9,
        Guide = 1u << 10,
        HorizontalPosition = 1u << 11,
        Kind = 1u << 12,
        Focus = 1u << 13, // a focuser's properties (focus/focuser_state.h reads them)
    };

    // Takes in one message of the mount's device (the caller leaves out other devices').
    unsigned apply(const IndiMessage& message);
    // Nothing known any more: the session that told us is gone.
    void clear();

    // The server has defined at least one property of the device.
    bool present() const { return !defined_.isEmpty(); }
    // The driver's CONNECTION: nothing when it has none.
    std::optional<bool> connected() const;
    // Both motion properties are defined: a mount that can be moved by hand.
    bool can_move() const;
    // The member that is on for the axis of `motion`: which way the axis moves now.
    std::optional<::Motion> moving(MotionAxis axis) const;
    // The axis's motion property, its switches read with its state (AxisReport).
    AxisReport axis_report(MotionAxis axis) const;
    // Either axis reports motion, whoever moves it.
    bool any_motion() const;
    const SwitchProperty* motion_property(MotionAxis axis) const;

    // What the driver's reports say of a stop of the axes in `moved`, those that may have
    // been moving. Only their own word confirms it: every switch Off with the vector Idle
    // or Ok. An Alert there is the stop refused; on another axis it is the answer to a stop
    // of an axis at rest (PMC8 gives one), which holds nothing up. Motion on either axis,
    // whoever moves it, is motion the stop has not ended; so is an axis in `moved` that
    // the driver has not defined, since nothing says it stopped. Confirmed, Moving, Refused
    // or GuidePulse (both axes off, a timed guide pulse still running).
    MountAnswer::Kind stop_state(MotionAxes moved) const;

    std::optional<bool> tracking() const;
    SlewRates slew_rates() const;
    // Parked as park_state() tells it; nothing when the driver has no park.
    std::optional<bool> parked() const;
    ParkState park_state() const;
    PierSide pier_side() const;
    std::optional<SkyPosition> position() const;
    // HORIZONTAL_COORD, where the driver defines it.
    std::optional<::HorizontalPosition> horizontal_position() const;
    // Alt-az where TELESCOPE_MOUNT_TYPE says so; equatorial where the mount reports a pier
    // side (which only a German equatorial mount has), or TELESCOPE_MOUNT_TYPE says so with
    // a state the driver has set (its Idle may be the base class's default); else unknown.
    MountKind kind() const;
    // The driver takes timed guide pulses on both axes (TELESCOPE_TIMED_GUIDE_NS and _WE),
    // which it ends by itself.
    bool offers_timed_guide() const;
    // The state of the axis's timed guide property: Busy while a pulse runs. Nothing when
    // the driver has none.
    std::optional<PropertyState> guide_state(MotionAxis axis) const;
    // A timed guide pulse runs on either axis: it ends by itself, but until it has, the
    // mount still moves.
    bool guide_pulse_runs() const;
    // True while the coordinates or the park are Busy: a goto, or the way to the park
    // position.
    bool slewing() const;

    // The driver's last words about the mount, shortened; and how many came so far.
    QString last_message() const { return last_message_; }
    quint64 message_count() const { return message_count_; }
    // How many times the driver has set one of the mount's properties to Alert so far.
    quint64 alert_count() const { return alert_count_; }

    const SwitchProperty* switch_property(const QString& name) const;
    const NumberProperty* number_property(const QString& name) const;

private:
    unsigned define(const IndiMessage& message);
    unsigned update(const IndiMessage& message);
    unsigned remove(const IndiMessage& message);
    void settle_park();

    QSet<QString> defined_;
    QHash<QString, SwitchProperty> switches_;
    QHash<QString, NumberProperty> numbers_;
    // PARK on or not, by the driver's last settled report of TELESCOPE_PARK.
    std::optional<bool> park_settled_;
    QString last_message_;
    quint64 message_count_ = 0;
    quint64 alert_count_ = 0;
};

Q_DECLARE_METATYPE(MountState)
