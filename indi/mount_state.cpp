/*
 * Builds a picture of one INDI device from its driver's messages and answers questions about it.
 * apply() takes each message and hands it to define(), update() or remove(), which change the
 * stored switch and number properties and return bits for what they touched. Names in WATCHED are
 * stored with their members; other names are merely counted as defined. The queries work out their
 * answers from the stored properties at each call. The one thing remembered beside them is the
 * last settled park, which settle_park() keeps because later messages may overwrite the switches
 * it came from.
 */
#include "indi/mount_state.h"

#include "indi/display_text.h"
#include "indi/indi_names.h"

#include <cmath>
#include <limits>

namespace {

// The properties kept whole, with the change each one makes.
struct Watched {
    const char* name;
    IndiMessage::Type type;
    MountState::Change change;
};

// Several rows share one change bit, so a bit tells which group of properties to read again, not
// which property was sent. A property without a row here leaves no members or state behind.
const Watched WATCHED[] = {
    {indi::CONNECTION, IndiMessage::Type::Switch, MountState::Connection},
    {indi::MOTION_NS, IndiMessage::Type::Switch, MountState::Motion},
    {indi::MOTION_WE, IndiMessage::Type::Switch, MountState::Motion},
    {indi::ABORT_MOTION, IndiMessage::Type::Switch, MountState::Motion},
    {indi::TRACK_STATE, IndiMessage::Type::Switch, MountState::Tracking},
    {indi::SLEW_RATE, IndiMessage::Type::Switch, MountState::SlewRate},
    {indi::PARK, IndiMessage::Type::Switch, MountState::Park},
    {indi::PIER_SIDE, IndiMessage::Type::Switch, MountState::Pier},
    {indi::EQUATORIAL_EOD_COORD, IndiMessage::Type::Number, MountState::Position},
    {indi::HORIZONTAL_COORD, IndiMessage::Type::Number, MountState::HorizontalPosition},
    {indi::MOUNT_TYPE, IndiMessage::Type::Switch, MountState::Kind},
    {indi::TIMED_GUIDE_NS, IndiMessage::Type::Number, MountState::Guide},
    {indi::TIMED_GUIDE_WE, IndiMessage::Type::Number, MountState::Guide},
    // A session with a focuser follows it in the same state.
    {indi::FOCUS_MOTION, IndiMessage::Type::Switch, MountState::Focus},
    {indi::REL_FOCUS_POSITION, IndiMessage::Type::Number, MountState::Focus},
    {indi::ABS_FOCUS_POSITION, IndiMessage::Type::Number, MountState::Focus},
    {indi::FOCUS_TIMER, IndiMessage::Type::Number, MountState::Focus},
    {indi::FOCUS_ABORT_MOTION, IndiMessage::Type::Switch, MountState::Focus},
    {indi::FOCUS_MAX, IndiMessage::Type::Number, MountState::Focus},
};

// Name and type must both match. A known name sent with another type is therefore not stored:
// define() notes only that the name exists, and update() ignores it.
const Watched* watched(const QString& name, IndiMessage::Type type) {
    for (const Watched& property : WATCHED) {
        if (type == property.type && name == QLatin1String(property.name))
            return &property;
    }
    return nullptr;
}

// By name alone, for remove(), which must find the change bit whatever type the deleted property
// had.
const Watched* watched(const QString& name) {
    for (const Watched& property : WATCHED) {
        if (name == QLatin1String(property.name))
            return &property;
    }
    return nullptr;
}

// A watched property's name as the state's key, made once: a lookup by the name written as
// text would make a string of it at each of the mount's reports.
QString key(const char* name) {
    static const QHash<const char*, QString> keys = [] {
        QHash<const char*, QString> made;
        for (const Watched& property : WATCHED)
            made.insert(property.name, QLatin1String(property.name));
        return made;
    }();
    // The hash compares the addresses of the names, not their text. A pointer that is not the
    // table's own misses and gets a fresh string, so the answer is the same and only the saving is
    // lost.
    const auto found = keys.constFind(name);
    return found != keys.constEnd() ? *found : QString(QLatin1String(name));
}

bool is_on(const QString& value) {
    return value.compare(QLatin1String("On"), Qt::CaseInsensitive) == 0;
}

// Text that does not parse still fills its place with NaN, so values stays in step with names;
// NumberProperty::value() turns the NaN into nothing.
double number_or_nan(const QString& text) {
    double value = 0;
    return parse_indi_number(text, &value) ? value : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

// A member the driver never defined reads as off, so callers that must tell "off" from "not there"
// have to look at names themselves.
bool SwitchProperty::is_on(const char* member) const {
    const int at = names.indexOf(QLatin1String(member));
    return at >= 0 && on.at(at);
}

std::optional<double> NumberProperty::value(const char* member) const {
    const int at = names.indexOf(QLatin1String(member));
    if (at < 0 || std::isnan(values.at(at)))
        return std::nullopt;
    return values.at(at);
}

// The stored properties change first, because settle_park() reads them afterwards. Ping replies
// and unknown kinds leave at once, so neither a state nor a text in them is counted. A plain
// message changes no property but still goes on to have its text recorded.
unsigned MountState::apply(const IndiMessage& message) {
    unsigned changes = NothingChanged;
    switch (message.kind) {
    case IndiMessage::Kind::Define:
        changes = define(message);
        break;
    case IndiMessage::Kind::Set:
        changes = update(message);
        break;
    case IndiMessage::Kind::Delete:
        changes = remove(message);
        break;
    case IndiMessage::Kind::Message:
        break;
    case IndiMessage::Kind::PingReply:
    case IndiMessage::Kind::Other:
        return NothingChanged;
    }
    if (changes & Park)
        settle_park();
    // Counts an Alert on any property of the device, watched or not, even when define() or
    // update() stored nothing of it.
    if (message.has_state && message.state == PropertyState::Alert &&
        (message.kind == IndiMessage::Kind::Set || message.kind == IndiMessage::Kind::Define)) {
        ++alert_count_;
        changes |= DriverAlert;
    }
    if (!message.message.isEmpty()) {
        last_message_ = shorten_for_display(message.message, MAX_MESSAGE_CHARS);
        ++message_count_;
        changes |= DriverMessage;
    }
    return changes;
}

unsigned MountState::define(const IndiMessage& message) {
    if (message.name.isEmpty())
        return NothingChanged;
    // Read before the insert below: only the step from no properties to the first one reports
    // Presence.
    const bool was_present = present();
    // A name already known passes even when the set is full, so a driver can still define it
    // again; only new names are turned away at the limit.
    if (!defined_.contains(message.name) && defined_.size() >= MAX_PROPERTIES)
        return NothingChanged;
    defined_.insert(message.name);
    unsigned changes = was_present ? NothingChanged : Presence;
    const Watched* property = watched(message.name, message.type);
    if (!property)
        return changes;
    // Members past the limit get no place here, so update() later finds no index for them and
    // passes over their values.
    const int count = std::min(message.members.size(), MAX_MEMBERS);
    if (message.type == IndiMessage::Type::Switch) {
        SwitchProperty switches;
        switches.state = message.state;
        for (int i = 0; i < count; ++i) {
            const IndiMember& member = message.members.at(i);
            if (member.name.isEmpty())
                continue; // nothing could select it
            // The three lists grow together: an index found in names must select the same member
            // in labels and in on.
            switches.names << member.name;
            switches.labels << shorten_for_display(
                member.label.isEmpty() ? member.name : member.label, MAX_LABEL_CHARS);
            switches.on << is_on(member.value);
        }
        // A new definition replaces the old property whole, so members it no longer lists are
        // gone.
        switches_.insert(message.name, switches);
        numbers_.remove(message.name);
    } else {
        NumberProperty numbers;
        numbers.state = message.state;
        for (int i = 0; i < count; ++i) {
            numbers.names << message.members.at(i).name;
            numbers.values << number_or_nan(message.members.at(i).value);
        }
        numbers_.insert(message.name, numbers);
        switches_.remove(message.name);
    }
    return changes | property->change;
}

unsigned MountState::update(const IndiMessage& message) {
    const Watched* property = watched(message.name, message.type);
    if (!property)
        return NothingChanged;
    // A driver sets only what it has defined; a set for anything else is not followed.
    if (message.type == IndiMessage::Type::Switch) {
        const auto found = switches_.find(message.name);
        if (found == switches_.end())
            return NothingChanged;
        // A set without a state leaves the former one standing; it does not mean Idle.
        if (message.has_state)
            found->state = message.state;
        // Only the members sent are changed. If the first of two switches is on and a set brings
        // just the second as On, both are on afterwards, and on_index() picks the second.
        for (const IndiMember& member : message.members) {
            const int at = found->names.indexOf(member.name);
            if (at >= 0)
                found->on[at] = is_on(member.value);
        }
    } else {
        const auto found = numbers_.find(message.name);
        if (found == numbers_.end())
            return NothingChanged;
        if (message.has_state)
            found->state = message.state;
        for (const IndiMember& member : message.members) {
            const int at = found->names.indexOf(member.name);
            if (at >= 0)
                found->values[at] = number_or_nan(member.value);
        }
    }
    // Reported even when the values sent equal the old ones: the bit means the property was heard
    // of, not that it differs.
    return property->change;
}

unsigned MountState::remove(const IndiMessage& message) {
    if (message.name.isEmpty()) {
        // The whole device is gone.
        const bool was_present = present();
        // The driver's last words and their count outlive the clearing, so a text that comes with
        // the deletion itself is counted on from there by apply().
        const QString words = last_message_;
        const quint64 count = message_count_;
        clear();
        last_message_ = words;
        message_count_ = count;
        unsigned changes = was_present ? unsigned(Presence) : NothingChanged;
        // Every watched group is reported, since whatever was read from any of them is now void.
        for (const Watched& property : WATCHED)
            changes |= property.change;
        return changes;
    }
    if (!defined_.remove(message.name))
        return NothingChanged;
    switches_.remove(message.name);
    numbers_.remove(message.name);
    const Watched* property = watched(message.name);
    // Presence is reported here only when the property just removed was the last one.
    return (present() ? NothingChanged : unsigned(Presence)) |
           (property ? unsigned(property->change) : NothingChanged);
}

void MountState::clear() {
    *this = MountState();
}

// The pointer leads into the hash itself: use it before the next message is applied or the state
// is cleared, and do not keep it.
const SwitchProperty* MountState::switch_property(const QString& name) const {
    const auto found = switches_.constFind(name);
    return found == switches_.constEnd() ? nullptr : &*found;
}

const NumberProperty* MountState::number_property(const QString& name) const {
    const auto found = numbers_.constFind(name);
    return found == numbers_.constEnd() ? nullptr : &*found;
}

std::optional<bool> MountState::connected() const {
    const SwitchProperty* connection = switch_property(key(indi::CONNECTION));
    if (!connection)
        return std::nullopt;
    return connection->is_on(indi::CONNECT);
}

const SwitchProperty* MountState::motion_property(MotionAxis axis) const {
    // The leading :: picks the free function that names the axis's property; without it the member
    // of the same name would hide it.
    return switch_property(key(::motion_property(axis)));
}

bool MountState::can_move() const {
    return motion_property(MotionAxis::NorthSouth) && motion_property(MotionAxis::WestEast);
}

// Reads the switches alone, not the property's state. After an Alert it may thus name a direction
// that was refused; axis_report() is the one that weighs the state.
std::optional<::Motion> MountState::moving(MotionAxis axis) const {
    const SwitchProperty* property = motion_property(axis);
    if (!property)
        return std::nullopt;
    const int on = property->on_index();
    if (on < 0)
        return std::nullopt;
    const MotionDirection* direction = direction_of_member(axis, property->names.at(on));
    if (!direction)
        return std::nullopt;
    return direction->motion;
}

AxisReport MountState::axis_report(MotionAxis axis) const {
    const SwitchProperty* property = motion_property(axis);
    if (!property)
        return AxisReport::None;
    // INDI's telescope base class writes the request into the switches before it asks the
    // mount: on an Alert they are the refused request, whatever they show.
    if (property->state == PropertyState::Alert)
        return AxisReport::Alert;
    // Busy counts as motion even with every switch off, so an axis whose switches were just
    // cleared is not Stopped until the state settles too.
    if (property->any_on() || property->state == PropertyState::Busy)
        return AxisReport::Moving;
    return AxisReport::Stopped;
}

bool MountState::any_motion() const {
    for (const MotionAxis axis : {MotionAxis::NorthSouth, MotionAxis::WestEast}) {
        if (axis_report(axis) == AxisReport::Moving)
            return true;
    }
    return false;
}

// Motion outranks a refusal, so a refusal is only noted until both axes have been looked at. With
// north-south in `moved` and on Alert, the answer is Moving if west-east still moves, and Refused
// if it has stopped. With only west-east in `moved`, the same Alert is passed over.
MountAnswer::Kind MountState::stop_state(MotionAxes moved) const {
    bool refused = false;
    for (const MotionAxis axis : {MotionAxis::NorthSouth, MotionAxis::WestEast}) {
        switch (axis_report(axis)) {
        case AxisReport::Moving:
            return MountAnswer::Kind::Moving;
        case AxisReport::None:
            if (moved.contains(axis))
                return MountAnswer::Kind::Moving;
            break;
        case AxisReport::Alert:
            refused = refused || moved.contains(axis);
            break;
        case AxisReport::Stopped:
            break;
        }
    }
    if (refused)
        return MountAnswer::Kind::Refused;
    return guide_pulse_runs() ? MountAnswer::Kind::GuidePulse : MountAnswer::Kind::Confirmed;
}

std::optional<bool> MountState::tracking() const {
    const SwitchProperty* track = switch_property(key(indi::TRACK_STATE));
    if (!track)
        return std::nullopt;
    return track->is_on(indi::TRACK_ON);
}

SlewRates MountState::slew_rates() const {
    SlewRates rates;
    if (const SwitchProperty* property = switch_property(key(indi::SLEW_RATE))) {
        rates.names = property->names;
        rates.labels = property->labels;
        // An index into names and labels alike; with no rate on it is -1.
        rates.current = property->on_index();
    }
    return rates;
}

// Busy and Unknown give false, not nothing: false means "not known to be parked", which includes a
// mount still on its way.
std::optional<bool> MountState::parked() const {
    const ParkState park = park_state();
    if (park == ParkState::NoPark)
        return std::nullopt;
    return park == ParkState::Parked;
}

// Example: the mount is settled as parked, an unpark is refused, and the driver sends UNPARK on
// with Alert. The switches say unparked, but park_settled_ is still true, so the answer is Parked.
// With nothing settled before, an Alert falls through to the switches.
ParkState MountState::park_state() const {
    const SwitchProperty* park = switch_property(key(indi::PARK));
    if (!park)
        return ParkState::NoPark;
    const bool park_on = park->is_on(indi::PARK_MEMBER);
    const bool unpark_on = park->is_on(indi::UNPARK_MEMBER);
    switch (park->state) {
    case PropertyState::Busy:
        return park_on ? ParkState::Parking : ParkState::Unparking;
    case PropertyState::Alert:
        // A park broken off leaves both off; a refusal may show the request itself.
        if (park_settled_)
            return *park_settled_ ? ParkState::Parked : ParkState::Unparked;
        break;
    case PropertyState::Idle:
    case PropertyState::Ok:
        break;
    }
    // Both on or both off says nothing definite, so exactly one must be on.
    if (park_on != unpark_on)
        return park_on ? ParkState::Parked : ParkState::Unparked;
    return ParkState::Unknown;
}

void MountState::settle_park() {
    const SwitchProperty* park = switch_property(key(indi::PARK));
    // Gone: defined again, it starts anew. A definition while it stands restates it (a
    // driver may send one in the middle of a park).
    if (!park) {
        park_settled_.reset();
        return;
    }
    const bool park_on = park->is_on(indi::PARK_MEMBER);
    const bool settled = park->state == PropertyState::Ok || park->state == PropertyState::Idle;
    // Busy and Alert leave the remembered value alone, as does a settled report with both switches
    // alike; that is what lets park_state() fall back on it after a refusal.
    if (settled && park_on != park->is_on(indi::UNPARK_MEMBER))
        park_settled_ = park_on;
}

PierSide MountState::pier_side() const {
    const SwitchProperty* side = switch_property(key(indi::PIER_SIDE));
    if (side && side->is_on(indi::PIER_EAST))
        return PierSide::East;
    if (side && side->is_on(indi::PIER_WEST))
        return PierSide::West;
    return PierSide::Unknown;
}

std::optional<SkyPosition> MountState::position() const {
    const auto found = numbers_.constFind(key(indi::EQUATORIAL_EOD_COORD));
    if (found == numbers_.constEnd())
        return std::nullopt;
    const std::optional<double> ra = found->value(indi::RA);
    const std::optional<double> dec = found->value(indi::DEC);
    // Half a position is not given out: one unreadable coordinate makes the whole answer nothing.
    if (!ra || !dec)
        return std::nullopt;
    return SkyPosition{*ra, *dec};
}

std::optional<::HorizontalPosition> MountState::horizontal_position() const {
    const NumberProperty* horizontal = number_property(key(indi::HORIZONTAL_COORD));
    if (!horizontal)
        return std::nullopt;
    const std::optional<double> alt = horizontal->value(indi::ALT);
    const std::optional<double> az = horizontal->value(indi::AZ);
    if (!alt || !az)
        return std::nullopt;
    return ::HorizontalPosition{*alt, *az};
}

// The order decides between conflicting reports: alt-az counts in any state and wins over a pier
// side. An equatorial switch that is on while the property is Idle, with no pier side, gives
// Unknown.
MountKind MountState::kind() const {
    const SwitchProperty* type = switch_property(key(indi::MOUNT_TYPE));
    if (type && type->is_on(indi::MOUNT_ALTAZ))
        return MountKind::AltAz;
    if (pier_side() != PierSide::Unknown)
        return MountKind::Equatorial;
    const bool set_by_driver =
        type && (type->state == PropertyState::Ok || type->state == PropertyState::Busy);
    if (set_by_driver && (type->is_on(indi::MOUNT_EQ_GEM) || type->is_on(indi::MOUNT_EQ_FORK)))
        return MountKind::Equatorial;
    return MountKind::Unknown;
}

bool MountState::slewing() const {
    const auto found = numbers_.constFind(key(indi::EQUATORIAL_EOD_COORD));
    const SwitchProperty* park = switch_property(key(indi::PARK));
    return (found != numbers_.constEnd() && found->state == PropertyState::Busy) ||
           (park && park->state == PropertyState::Busy);
}

// All four directions must have their property and their member in it; one missing makes the
// answer false.
bool MountState::offers_timed_guide() const {
    for (const ::Motion motion :
         {::Motion::North, ::Motion::South, ::Motion::West, ::Motion::East}) {
        const MotionDirection& direction = direction_of(motion);
        const NumberProperty* guide = number_property(key(direction.guide_property));
        if (!guide || !guide->names.contains(QLatin1String(direction.guide_member_on)))
            return false;
    }
    return true;
}

std::optional<PropertyState> MountState::guide_state(MotionAxis axis) const {
    const NumberProperty* guide = number_property(key(::guide_property(axis)));
    if (!guide)
        return std::nullopt;
    return guide->state;
}

bool MountState::guide_pulse_runs() const {
    for (const MotionAxis axis : {MotionAxis::NorthSouth, MotionAxis::WestEast}) {
        // An axis without a guide property yields an empty optional, which never equals Busy, so
        // it counts as no pulse.
        if (guide_state(axis) == PropertyState::Busy)
            return true;
    }
    return false;
}
