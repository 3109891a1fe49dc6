/*
 * Plays an INDI telescope driver as a state machine with no socket or thread of its own. A
 * client's command enters at apply(), which filters it and passes it to the handler for its
 * property; the handler changes the property vectors and queues the driver's answers in output_,
 * where take_output() collects them. Time enters only through the `now` arguments, so tick() has
 * to be called repeatedly for axes to move and for parks and guide pulses to end. The handlers and
 * tick() share motion_, what the mount is doing, and the last motion of each axis, from which the
 * published states are derived.
 */
#include "tests/support/indi/telescope_model.h"

#include "tests/support/indi/indi_device_properties.h"

#include <algorithm>
#include <cmath>

namespace {

// The model looks these names up with vector(), so telescope_vectors() has to define every one of
// them.
const QString CONNECTION = QStringLiteral("CONNECTION");
const QString EQUATORIAL = QStringLiteral("EQUATORIAL_EOD_COORD");
const QString TARGET = QStringLiteral("TARGET_EOD_COORD");
const QString ABORT = QStringLiteral("TELESCOPE_ABORT_MOTION");
const QString TRACK_STATE = QStringLiteral("TELESCOPE_TRACK_STATE");
const QString MOTION_NS = QStringLiteral("TELESCOPE_MOTION_NS");
const QString MOTION_WE = QStringLiteral("TELESCOPE_MOTION_WE");
const QString SLEW_RATE = QStringLiteral("TELESCOPE_SLEW_RATE");
const QString PARK = QStringLiteral("TELESCOPE_PARK");
const QString PIER_SIDE = QStringLiteral("TELESCOPE_PIER_SIDE");
const QString GUIDE_NS = QStringLiteral("TELESCOPE_TIMED_GUIDE_NS");
const QString GUIDE_WE = QStringLiteral("TELESCOPE_TIMED_GUIDE_WE");

// Telescope::NewRaDec publishes the position once it moved by more than this.
constexpr double EQ_NOTIFY_THRESHOLD = 1.0 / (60 * 60 * 10);
// The simulator's hand-control rates in degrees per second, by slew-rate index:
// sidereal, then its fine, centering and goto rates.
constexpr double RATE_DEGREES_PER_S[] = {15.041067 / 3600.0, 0.5, 2.5, 6.0};

QString sexagesimal(double value) {
    const int total = static_cast<int>(std::lround(std::fabs(value) * 3600.0));
    return QStringLiteral("%1%2:%3:%4")
        .arg(value < 0 ? QStringLiteral("-") : QString())
        .arg(total / 3600, 2)
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

double seconds_between(TelescopeModel::Clock::time_point from,
                       TelescopeModel::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

// configured_ keeps the vectors as a freshly started driver has them, and vectors_ is the live
// copy that commands change. The start position goes into the live copy only; restart() writes it
// again after copying.
TelescopeModel::TelescopeModel(QString device)
    : device_(std::move(device))
    , configured_(telescope_vectors(device_))
    , vectors_(configured_) {
    vector(EQUATORIAL).members[0].value = ra_hours_;
    vector(EQUATORIAL).members[1].value = dec_degrees_;
}

// Acts as a driver process that was started again and is already connected. The mount stays where
// it points, and the configured rates, labels, definition overrides and refusal settings stay in
// force, as does output not yet taken. All that was under way is forgotten without a message:
// moves, parks, pulses and the time of the last tick.
void TelescopeModel::restart() {
    vectors_ = configured_;
    connected_ = true;
    parked_ = false;
    motion_ = remembered_motion_ = Motion::Idle;
    last_ns_motion_ = last_we_motion_ = -1;
    last_eq_state_ = IndiState::Idle;
    park_pending_ = false;
    park_ends_at_.reset();
    unpark_pending_ = false;
    guide_ns_end_.reset();
    guide_we_end_.reset();
    last_tick_.reset();
    pier_side_ = PierSide::East;
    vector(EQUATORIAL).members[0].value = ra_hours_;
    vector(EQUATORIAL).members[1].value = dec_degrees_;
}

// Finds the live vector of that name. The reference points into vectors_, so writing through it
// changes what the next update or definition publishes.
IndiVector& TelescopeModel::vector(const QString& name) {
    for (IndiVector& each : vectors_) {
        if (each.name == name)
            return each;
    }
    Q_UNREACHABLE(); // every name used here is one the model defines
}

// Hands over the queued output in the order it was produced and leaves the queue empty, so nothing
// is delivered twice.
QList<DriverOutput> TelescopeModel::take_output() {
    QList<DriverOutput> taken;
    taken.swap(output_);
    return taken;
}

// Builds the message from the vector as it stands at the call, so a handler has to set the state
// and members first. The order of these calls is the order the client sees.
void TelescopeModel::emit_update(const QString& name, const QString& message) {
    output_ << update_of(vector(name), message);
}

void TelescopeModel::emit_message(const QString& text) {
    output_ << message_of(device_, text);
}

void TelescopeModel::message(const QString& text) {
    emit_message(text);
}

// An empty name asks for everything: that is all vectors while connected, but CONNECTION alone
// while not, since the others have been deleted for the client.
void TelescopeModel::define(const QString& name) {
    for (const IndiVector& each : vectors_) {
        // A named query is answered from every property the driver ever defined, deleted
        // or not: libindi's dispatch looks the name up in a table it never shrinks.
        if (name.isEmpty() ? !connected_ && each.name != CONNECTION : each.name != name)
            continue;
        // An override goes out as the given bytes in place of a definition built from the live
        // vector, so it does not follow later changes of state.
        output_ << (overrides_.contains(each.name)
                        ? DriverOutput{device_, each.name, overrides_.value(each.name)}
                        : definition_of(each));
    }
}

void TelescopeModel::define_telescope_properties() {
    for (const IndiVector& each : vectors_) {
        if (each.name != CONNECTION)
            define(each.name);
    }
}

// Reads the published switch, not motion_. The two can differ until the next tick: after
// begin_goto() on a tracking mount this still says true until new_ra_dec() turns the switch off.
bool TelescopeModel::tracking() const {
    const auto members = switches(TRACK_STATE);
    return !members.isEmpty() && members.first().second;
}

// Gives -1 when no rate is on; move_axes() turns that into the slowest rate.
int TelescopeModel::slew_rate_index() const {
    for (const IndiVector& each : vectors_) {
        if (each.name == SLEW_RATE)
            return each.on_index();
    }
    return -1;
}

// A property the model does not have gives an empty list, which tracking() relies on before it
// takes the first member.
QList<QPair<QString, bool>> TelescopeModel::switches(const QString& property) const {
    QList<QPair<QString, bool>> members;
    for (const IndiVector& each : vectors_) {
        if (each.name != property)
            continue;
        for (const DriverMember& member : each.members)
            members << qMakePair(member.name, member.on);
    }
    return members;
}

// Replaces the rates in both the template and the live vectors, so that they also hold after
// restart(). A name without a label serves as its own label, and a `current` outside the list
// leaves no rate on. Nothing is sent: a client learns of the new list at the next definition.
void TelescopeModel::set_slew_rates(const QStringList& names, const QStringList& labels,
                                    int current) {
    for (QList<IndiVector>* vectors : {&configured_, &vectors_}) {
        for (IndiVector& each : *vectors) {
            if (each.name != SLEW_RATE)
                continue;
            each.members.clear();
            for (int i = 0; i < names.size(); ++i) {
                DriverMember member;
                member.name = names[i];
                member.label = labels.value(i, names[i]);
                member.on = i == current;
                each.members << member;
            }
        }
    }
}

// An empty `member` relabels the property itself. Both copies are changed so that the label
// outlives restart(), and names that match nothing are ignored.
void TelescopeModel::relabel(const QString& property, const QString& member, const QString& label) {
    for (QList<IndiVector>* vectors : {&configured_, &vectors_}) {
        for (IndiVector& each : *vectors) {
            if (each.name != property)
                continue;
            if (member.isEmpty())
                each.label = label;
            else if (DriverMember* found = each.member(member))
                found->label = label;
        }
    }
}

// Empty bytes remove the override, and define() goes back to the live vector.
void TelescopeModel::override_definition(const QString& property, const QByteArray& xml) {
    if (xml.isEmpty())
        overrides_.remove(property);
    else
        overrides_.insert(property, xml);
}

// The way in for every client command. It checks the device, the property and each member's text,
// then passes on the members that could be read. One bad member costs only itself: with one
// readable switch and one garbled one, the garbled one is reported and the other applied.
void TelescopeModel::apply(const IndiElement& element, Clock::time_point now) {
    const QString name = element.name();
    // indidriver.c's dispatch drops, unanswered, a command for a property the driver never
    // defined or one that clients may only read.
    const auto known = std::find_if(vectors_.begin(), vectors_.end(),
                                    [&](const IndiVector& each) { return each.name == name; });
    if (element.device() != device_ || known == vectors_.end() ||
        known->perm == QLatin1String("ro"))
        return;
    // indidriver.c's dispatch: members with a state it cannot read are reported and left
    // out; a vector left with none is reported and not passed on.
    if (element.kind == QLatin1String("newSwitchVector")) {
        QList<QPair<QString, bool>> states;
        for (const IndiChild& child : element.children) {
            if (child.tag != QLatin1String("oneSwitch") || child.name().isEmpty())
                continue;
            const QString text = child.text.trimmed();
            // On is matched by its first two letters and Off by the whole word, so "One" counts as
            // on while "Offline" is reported as an error.
            if (text.startsWith(QLatin1String("On")) || text == QLatin1String("Off"))
                states << qMakePair(child.name(), text.startsWith(QLatin1String("On")));
            else
                emit_message(QStringLiteral("[ERROR] %1: must be On or Off: %2").arg(name, text));
        }
        if (states.isEmpty())
            emit_message(
                QStringLiteral("[ERROR] %1: newSwitchVector with no valid members").arg(name));
        else
            apply_switches(name, states);
    } else if (element.kind == QLatin1String("newNumberVector")) {
        QList<QPair<QString, double>> values;
        for (const IndiChild& child : element.children) {
            if (child.tag != QLatin1String("oneNumber") || child.name().isEmpty())
                continue;
            bool ok = false;
            const double value = child.text.trimmed().toDouble(&ok);
            if (ok)
                values << qMakePair(child.name(), value);
            else
                emit_message(QStringLiteral("[ERROR] %1: Bad format %2").arg(name, child.text));
        }
        if (values.isEmpty())
            emit_message(
                QStringLiteral("[ERROR] %1: newNumberVector with no valid members").arg(name));
        else
            apply_numbers(name, values, now);
    }
}

// Publishes the refusal and returns false in every case, so that both update functions can return
// its result directly.
bool TelescopeModel::reject_unknown_member(IndiVector& target, const QString& member) {
    target.state = IndiState::Idle;
    emit_update(target.name, QStringLiteral("Error: %1 is not a member of %2 (%3) property.")
                                 .arg(member, target.label, target.name));
    return false;
}

// Writes a client's switches into the vector, or publishes an error and returns false. Under
// OneOfMany all switches are cleared first, so a client need name only the one it wants on. Under
// another rule the switches it does not name keep their value and no count is checked.
bool TelescopeModel::update_switches(IndiVector& target,
                                     const QList<QPair<QString, bool>>& states) {
    const bool one_of_many = target.rule == QLatin1String("OneOfMany");
    const int previous = target.on_index();
    if (one_of_many)
        target.reset_switches();
    for (const auto& state : states) {
        DriverMember* member = target.member(state.first);
        if (!member)
            return reject_unknown_member(target, state.first);
        member->on = state.second;
    }
    if (!one_of_many)
        return true;
    // Exactly one switch must be on by now. If index 2 was on and a client sends indexes 0 and 1
    // both as On, the count is 2, so the switches are cleared, index 2 is set again and the error
    // goes out.
    const auto on_count = std::count_if(target.members.begin(), target.members.end(),
                                        [](const DriverMember& member) { return member.on; });
    if (on_count == 1)
        return true;
    target.reset_switches();
    if (previous >= 0)
        target.members[previous].on = true;
    target.state = IndiState::Idle;
    emit_update(target.name, QStringLiteral("Error: invalid state switch for property %1 (%2). %3.")
                                 .arg(target.label, target.name,
                                      on_count == 0 ? QStringLiteral("No switch is on")
                                                    : QStringLiteral("Too many switches are on")));
    return false;
}

// Checks every value before it writes the first, so a vector with one unknown member or one value
// out of range changes no number. The limits themselves are allowed values.
bool TelescopeModel::update_numbers(IndiVector& target,
                                    const QList<QPair<QString, double>>& values) {
    for (const auto& value : values) {
        const DriverMember* member = target.member(value.first);
        if (!member)
            return reject_unknown_member(target, value.first);
        if (value.second < member->min || value.second > member->max) {
            target.state = IndiState::Alert;
            emit_update(target.name,
                        QStringLiteral("Error: Invalid range for %1 (%2). Valid range is from %3 "
                                       "to %4. Requested value is %5")
                            .arg(member->label, member->name)
                            .arg(member->min)
                            .arg(member->max)
                            .arg(value.second));
            return false;
        }
    }
    for (const auto& value : values)
        target.member(value.first)->value = value.second;
    return true;
}

// Leads each property to its handler. There is no check of connected_ here, so a handler may
// change vectors that the client currently sees as deleted.
void TelescopeModel::apply_switches(const QString& name,
                                    const QList<QPair<QString, bool>>& states) {
    // The driver answers whether or not it is connected, as the base class does.
    if (name == CONNECTION) {
        apply_connection(states);
    } else if (name == SLEW_RATE) {
        // The simulator's own handler: a vector it cannot take is reported by the update.
        if (update_switches(vector(SLEW_RATE), states)) {
            vector(SLEW_RATE).state = IndiState::Ok;
            emit_update(SLEW_RATE);
        }
    } else if (name == PARK) {
        apply_park(states);
    } else if (name == MOTION_NS || name == MOTION_WE) {
        apply_motion(name, states);
    } else if (name == ABORT) {
        apply_abort();
    } else if (name == TRACK_STATE) {
        apply_track_state(states);
    }
    // Anything else is not the mount's: the driver leaves it unanswered.
}

void TelescopeModel::apply_numbers(const QString& name, const QList<QPair<QString, double>>& values,
                                   Clock::time_point now) {
    // Guide pulses are the only numbers acted on; a coordinate vector sent by a client gets no
    // answer, and gotos are played by begin_goto() and end_goto() instead.
    if (name == GUIDE_NS || name == GUIDE_WE)
        apply_guide(name, values, now);
}

// Acts only on a member that is On: CONNECT=Off alone changes nothing and is not answered.
// Repeating the present state is answered with a plain update, without new definitions or
// deletions.
void TelescopeModel::apply_connection(const QList<QPair<QString, bool>>& states) {
    IndiVector& connection = vector(CONNECTION);
    const auto set_connected = [&](bool connected, IndiState state) {
        connection.members[0].on = connected;
        connection.members[1].on = !connected;
        connection.state = state;
        emit_update(CONNECTION);
    };
    if (states.contains(qMakePair(QStringLiteral("CONNECT"), true))) {
        if (connected_) {
            set_connected(true, IndiState::Ok);
        } else {
            connected_ = true;
            // Without this, an axis still marked as moving would jump at the first tick by the
            // whole time spent offline.
            last_tick_.reset(); // the timer starts again from now
            emit_message(QStringLiteral("[INFO] Telescope simulator is online."));
            set_connected(true, IndiState::Ok);
            define_telescope_properties();
            // Republishes the park state after its definition. It also sets motion_ to Parked or
            // Idle, so a mount that was tracking when it was disconnected comes back idle, and the
            // next tick turns its track switch off.
            sync_park_status(parked_);
        }
    }
    if (states.contains(qMakePair(QStringLiteral("DISCONNECT"), true))) {
        if (!connected_) {
            set_connected(false, IndiState::Idle);
        } else {
            connected_ = false;
            emit_message(QStringLiteral("[INFO] Telescope simulator is offline."));
            set_connected(false, IndiState::Idle);
            // The vectors are only announced as deleted, not removed from vectors_, so their
            // values are still there when the client connects again.
            for (const IndiVector& each : vectors_) {
                if (each.name != CONNECTION)
                    output_ << deletion_of(device_, each.name);
            }
        }
    }
}

// Sets parked_, motion_ and the PARK switch together, so that they agree once a park or unpark has
// ended. Member 0 is the parked choice and member 1 the unparked one.
void TelescopeModel::sync_park_status(bool parked) {
    parked_ = parked;
    IndiVector& park = vector(PARK);
    park.reset_switches();
    park.state = IndiState::Ok;
    park.members[parked ? 0 : 1].on = true;
    motion_ = parked ? Motion::Parked : Motion::Idle;
    emit_message(parked ? QStringLiteral("[INFO] Mount is parked.")
                        : QStringLiteral("[INFO] Mount is unparked."));
    emit_update(PARK);
}

void TelescopeModel::apply_park(const QList<QPair<QString, bool>>& states) {
    IndiVector& park = vector(PARK);
    // Any park command that arrives while a park or unpark is under way cancels it, whichever
    // switch it carries. Clearing both pending flags keeps tick() from completing it later, and
    // the property is left in Alert with no switch on.
    if (motion_ == Motion::Parking) {
        park.reset_switches();
        park.state = IndiState::Alert;
        park_pending_ = false;
        unpark_pending_ = false;
        emit_message(QStringLiteral("[INFO] Parking/Unparking aborted."));
        emit_update(PARK);
        return;
    }
    // The result is not needed: what counts is the switch that is on afterwards, and a message
    // with the wrong number of switches has put the earlier choice back.
    update_switches(park, states);
    const bool to_park = park.members[0].on;
    // Only a parked mount can be unparked; a tracking or slewing one gets this answer too and
    // keeps its motion.
    if (!to_park && motion_ != Motion::Parked) {
        park.reset_switches();
        park.members[1].on = true;
        park.state = IndiState::Idle;
        parked_ = false;
        emit_message(QStringLiteral("[INFO] Telescope already unparked."));
        emit_update(PARK);
        return;
    }
    if (to_park && motion_ == Motion::Parked) {
        park.reset_switches();
        park.members[0].on = true;
        park.state = IndiState::Idle;
        emit_message(QStringLiteral("[INFO] Telescope already parked."));
        emit_update(PARK);
        return;
    }
    // Kept so that apply_abort() can return to what the mount was doing before the park.
    remembered_motion_ = motion_;
    // The index of the opposite choice, which is where a refused park goes back to: for a park,
    // member 1 is set on again, with Alert as the state.
    const int before = to_park ? 1 : 0;
    park.reset_switches();
    if (to_park && park_answer_ == ParkAnswer::RefusesPark) {
        emit_message(QStringLiteral("[ERROR] Parking failed: the mount is outside its limits."));
        park.members[before].on = true;
        park.state = IndiState::Alert;
        emit_update(PARK);
        return;
    }
    if (!to_park && park_answer_ == ParkAnswer::UnparkTakesAWhile) {
        emit_message(QStringLiteral("[INFO] Unparking..."));
        motion_ = Motion::Parking; // the base class's SCOPE_PARKING, either way
        unpark_pending_ = true;
        // No end time can be set here because switch commands carry no time. The empty value makes
        // the next tick() count park_duration_ from its own `now`.
        park_ends_at_.reset();
    } else if (to_park) {
        // The simulator slews to its park position, here where the mount stands: the park
        // ends at the next tick of the timer once no axis is being moved.
        emit_message(QStringLiteral("[INFO] Parking to RA: %1 - DEC: %2")
                         .arg(sexagesimal(ra_hours_), sexagesimal(dec_degrees_)));
        motion_ = Motion::Parking;
        park_pending_ = true;
        park_ends_at_.reset();
    } else {
        // An unpark without delay is complete at once. The client gets two PARK updates for it,
        // one from this call and one from the end of the function.
        sync_park_status(false);
    }
    // While the move is under way the switch already shows the wanted end and Busy is what tells
    // that it is not reached. sync_park_status() turns Busy into Ok when tick() finds the time is
    // up.
    IndiVector& updated = vector(PARK);
    updated.members[0].on = to_park;
    updated.members[1].on = !to_park;
    updated.state = motion_ == Motion::Parking ? IndiState::Busy : IndiState::Ok;
    emit_update(PARK);
}

// Starts or stops one axis; the axis itself is turned by move_axes() at each tick.
void TelescopeModel::apply_motion(const QString& name, const QList<QPair<QString, bool>>& states) {
    IndiVector& motion = vector(name);
    // The member index of the move in progress on this axis, or -1 at rest. As a reference it lets
    // the rest of the function serve both axes.
    int& last_motion = name == MOTION_NS ? last_ns_motion_ : last_we_motion_;
    if (parked_) {
        emit_message(QStringLiteral(
            "[WARNING] Please unpark the mount before issuing any motion/sync commands."));
        motion.state = IndiState::Idle;
        emit_update(name);
        return;
    }
    update_switches(motion, states);
    const int current = motion.on_index();
    if (motion.state == IndiState::Busy && current == last_motion)
        return; // the same move again: the base class does not answer it
    // A change of direction counts as a stop, not as a reversal: with index 0 moving and index 1
    // now on, the axis halts and its switches are cleared. The client has to send index 1 once
    // more to start that move.
    const bool stopping = current == -1 || (last_motion != -1 && current != last_motion);
    if (stop_answer_ == StopAnswer::RefusesEveryCommand) {
        emit_message(QStringLiteral("[ERROR] Command %1 is unhandled in Simulation.")
                         .arg(stopping ? QStringLiteral("STN-OFF") : QStringLiteral("M")));
        motion.state = IndiState::Alert;
        emit_update(name);
        return;
    }
    if (stopping) {
        if (stop_answer_ == StopAnswer::RefusesEvery ||
            (stop_answer_ == StopAnswer::AlertAtRest && last_motion == -1)) {
            // The driver's MoveNS/MoveWE said no: the base class leaves the switches as the
            // client wrote them and the axis as it was.
            if (stop_answer_ == StopAnswer::RefusesEvery)
                emit_message(
                    QStringLiteral("[ERROR] Error stopping %1 motion.")
                        .arg(name == MOTION_NS ? QStringLiteral("N/S") : QStringLiteral("W/E")));
            motion.state = IndiState::Alert;
            emit_update(name);
            return;
        }
        // The axis index has to return to -1 along with the switches, since move_axes() looks only
        // at the index and would go on turning the mount.
        motion.reset_switches();
        motion.state = IndiState::Idle;
        last_motion = -1;
        // Where the mount stopped becomes the target, for domes that follow it.
        IndiVector& target = vector(TARGET);
        target.members[0].value = vector(EQUATORIAL).members[0].value;
        target.members[1].value = vector(EQUATORIAL).members[1].value;
        emit_update(TARGET);
    } else {
        // Slewing and Parking pass by themselves, so they are not stored: an abort would otherwise
        // restore a motion that has just been aborted.
        if (motion_ != Motion::Slewing && motion_ != Motion::Parking)
            remembered_motion_ = motion_;
        vector(name).state = IndiState::Busy;
        last_motion = current;
    }
    emit_update(name);
}

// Ends whatever is under way and publishes each property that was Busy, with the answer on the
// abort property last. Tracking without a slew is not ended: its position state is Ok, not Busy,
// and motion_ stays as it is.
void TelescopeModel::apply_abort() {
    vector(ABORT).reset_switches();
    if (stop_answer_ == StopAnswer::RefusesEvery ||
        stop_answer_ == StopAnswer::RefusesEveryCommand) {
        // The driver's Abort failed: the base class touches nothing else.
        vector(ABORT).state = IndiState::Alert;
        emit_update(ABORT);
        return;
    }
    // The simulator's Abort: the axes stop where they are and guide pulses end.
    park_pending_ = false;
    unpark_pending_ = false;
    // Set to the clock's epoch, not cleared: the next tick() then finds the pulse overdue, zeroes
    // it and publishes Idle. With an empty value tick() would skip it and the property would stay
    // Busy.
    if (guide_ns_end_)
        guide_ns_end_ = Clock::time_point{};
    if (guide_we_end_)
        guide_we_end_ = Clock::time_point{};
    vector(ABORT).state = IndiState::Ok;
    IndiVector& park = vector(PARK);
    if (park.state == IndiState::Busy) {
        park.reset_switches();
        park.state = IndiState::Alert;
        emit_update(PARK);
        emit_message(QStringLiteral("[INFO] Parking aborted."));
    }
    IndiVector& equatorial = vector(EQUATORIAL);
    if (equatorial.state == IndiState::Busy) {
        // last_eq_state_ is set along with the state because this update is sent here;
        // new_ra_dec() would otherwise take the change for news and publish it again.
        equatorial.state = last_eq_state_ = IndiState::Idle;
        emit_update(EQUATORIAL);
        emit_message(QStringLiteral("[INFO] Slew/Track aborted."));
    }
    for (const QString& name : {MOTION_WE, MOTION_NS}) {
        IndiVector& motion = vector(name);
        if (motion.state == IndiState::Busy) {
            motion.reset_switches();
            motion.state = IndiState::Idle;
            emit_update(name);
        }
    }
    // Reset after the loop for both axes, so that move_axes() stops turning them and the next
    // motion command counts as a fresh start.
    last_ns_motion_ = last_we_motion_ = -1;
    // Back to what went on before: a goto begun while tracking leaves the mount tracking after the
    // abort, one begun at rest leaves it idle.
    if (motion_ == Motion::Slewing || motion_ == Motion::Parking)
        motion_ = remembered_motion_;
    emit_update(ABORT);
}

// Switches tracking on or off through motion_, with member 0 as on and member 1 as off.
void TelescopeModel::apply_track_state(const QList<QPair<QString, bool>>& states) {
    IndiVector& track = vector(TRACK_STATE);
    const int previous = track.on_index();
    update_switches(track, states);
    const int wanted = track.on_index();
    // Asking for the present setting is answered with an update but leaves the motion and the
    // state as they were.
    if (previous == wanted) {
        emit_update(TRACK_STATE);
        return;
    }
    if (motion_ == Motion::Parked) {
        // The switch the client sent stays set: the next tick puts it back, published.
        emit_message(QStringLiteral("[WARNING] Telescope is Parked, Unpark before tracking."));
        return;
    }
    const bool on = wanted == 0;
    motion_ = on ? Motion::Tracking : Motion::Idle;
    track.state = on ? IndiState::Busy : IndiState::Idle;
    track.members[0].on = on;
    track.members[1].on = !on;
    emit_update(TRACK_STATE);
}

// Starts a timed pulse on one axis. It changes no coordinate: the pulse is only Busy until its
// end, and tick() then zeroes and publishes it. A value of 250 in the first member at time t ends
// at the first tick from t + 250 ms on.
void TelescopeModel::apply_guide(const QString& name, const QList<QPair<QString, double>>& values,
                                 Clock::time_point now) {
    IndiVector& guide = vector(name);
    update_numbers(guide, values);
    // Each axis has its own end time, so pulses on both can overlap. A new pulse replaces the end
    // of an earlier one on the same axis.
    std::optional<Clock::time_point>& end = name == GUIDE_NS ? guide_ns_end_ : guide_we_end_;
    const auto pulse_end = [&](double ms) {
        return now + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double, std::milli>(ms));
    };
    // The first member wins when both are set, and the second is zeroed so that the update shows
    // one direction. With both at zero no pulse starts and the vector is published as it is.
    if (guide.members[0].value != 0) {
        guide.members[1].value = 0;
        guide.state = IndiState::Busy;
        end = pulse_end(guide.members[0].value);
    } else if (guide.members[1].value != 0) {
        guide.state = IndiState::Busy;
        end = pulse_end(guide.members[1].value);
    }
    emit_update(name);
}

// Moves time on to `now`. The axes come first and the position is published last, so that one
// update carries both the new coordinates and any state changed by a park that ends in this tick.
void TelescopeModel::tick(Clock::time_point now) {
    if (!connected_)
        return; // the driver's timer runs only while it is connected
    move_axes(now);
    // The first tick after the command fixes the end, so both conditions below can read
    // park_ends_at_ whenever something is pending. With a duration of zero the park can end in
    // this same tick.
    if ((park_pending_ || unpark_pending_) && !park_ends_at_)
        park_ends_at_ = now + park_duration_;
    if (unpark_pending_ && now >= *park_ends_at_) {
        unpark_pending_ = false;
        sync_park_status(false);
    }
    // A park does not end while an axis is being moved by hand. If its end is due at 12 s and a
    // move lasts until 15 s, the first tick after that stop completes it.
    if (park_pending_ && now >= *park_ends_at_ && last_ns_motion_ < 0 && last_we_motion_ < 0) {
        park_pending_ = false;
        sync_park_status(true);
        vector(EQUATORIAL).state = IndiState::Idle;
        emit_message(QStringLiteral("[INFO] Telescope slew is complete. Parked"));
    }
    for (const QString& name : {GUIDE_WE, GUIDE_NS}) {
        std::optional<Clock::time_point>& end = name == GUIDE_NS ? guide_ns_end_ : guide_we_end_;
        // A pulse ends at the first tick at or after its end time, so it can last up to one tick
        // longer than asked.
        if (!end || now < *end)
            continue;
        end.reset();
        IndiVector& guide = vector(name);
        guide.members[0].value = guide.members[1].value = 0;
        guide.state = IndiState::Idle;
        emit_update(name);
    }
    new_ra_dec();
}

void TelescopeModel::move_axes(Clock::time_point now) {
    // The first tick after a start or a reconnection only notes the time and moves nothing.
    const double seconds = last_tick_ ? seconds_between(*last_tick_, now) : 0.0;
    last_tick_ = now;
    // With no rate on, -1 becomes 0, the sidereal rate; in a list of more than four, index 3 and
    // above all move at the fastest one.
    const int rate = std::clamp(slew_rate_index(), 0, 3);
    // At index 2, 0.4 s gives 2.5 * 0.4 = 1 degree. In right ascension that is 1 / 15 = 0.0667
    // hours, as 15 degrees make an hour.
    const double degrees = RATE_DEGREES_PER_S[rate] * seconds;
    if (last_we_motion_ >= 0) {
        // West turns the mount towards smaller right ascensions.
        ra_hours_ += (last_we_motion_ == 0 ? -degrees : degrees) / 15.0;
        // Keeps the value from 0 up to 24: moving west from 0.05 by 0.0667 hours gives -0.0167,
        // which becomes 23.9833. Declination is clamped instead, so the mount stops at a pole.
        ra_hours_ = std::fmod(ra_hours_ + 24.0, 24.0);
    }
    if (last_ns_motion_ >= 0)
        dec_degrees_ =
            std::clamp(dec_degrees_ + (last_ns_motion_ == 0 ? degrees : -degrees), -90.0, 90.0);
}

// Brings the published position and tracking properties into line with motion_, and sends only
// what differs from what the client already has.
void TelescopeModel::new_ra_dec() {
    IndiVector& equatorial = vector(EQUATORIAL);
    switch (motion_) {
    case Motion::Parked:
    case Motion::Idle:
        equatorial.state = IndiState::Idle;
        break;
    case Motion::Slewing:
    case Motion::Parking:
        equatorial.state = IndiState::Busy;
        break;
    case Motion::Tracking:
        equatorial.state = IndiState::Ok;
        break;
    }
    IndiVector& track = vector(TRACK_STATE);
    // The switch follows the motion, so a park or goto that ends tracking needs no track update of
    // its own. It also puts back the switch that a parked mount was sent.
    const bool tracking_on = track.members[0].on;
    if (motion_ != Motion::Tracking && tracking_on) {
        track.state = IndiState::Idle;
        track.members[0].on = false;
        track.members[1].on = true;
        emit_update(TRACK_STATE);
    } else if (motion_ == Motion::Tracking && track.members[1].on) {
        track.state = IndiState::Busy;
        track.members[0].on = true;
        track.members[1].on = false;
        emit_update(TRACK_STATE);
    }
    // The members hold the last published position, so steps too small to publish add up instead
    // of being lost. At the sidereal rate a 5 ms step in declination is 0.0000209 degrees, below
    // the limit of 0.0000278; after a second step the sum is above it and is sent. A change of
    // state is sent even at rest.
    if (std::fabs(equatorial.members[0].value - ra_hours_) > EQ_NOTIFY_THRESHOLD ||
        std::fabs(equatorial.members[1].value - dec_degrees_) > EQ_NOTIFY_THRESHOLD ||
        equatorial.state != last_eq_state_) {
        equatorial.members[0].value = ra_hours_;
        equatorial.members[1].value = dec_degrees_;
        last_eq_state_ = equatorial.state;
        emit_update(EQUATORIAL);
    }
}

// Publishes a real change only. restart() returns to East, so asking for East right after it sends
// nothing.
void TelescopeModel::set_pier_side(PierSide side) {
    if (side == pier_side_)
        return;
    pier_side_ = side;
    IndiVector& pier = vector(PIER_SIDE);
    pier.members[0].on = side == PierSide::West;
    pier.members[1].on = side == PierSide::East;
    pier.state = IndiState::Ok;
    emit_update(PIER_SIDE);
}

// Plays the start of a goto without moving the mount: the position it reports as the target is the
// one it already has. It stays Slewing until end_goto(), an abort or another command that changes
// motion_.
void TelescopeModel::begin_goto() {
    if (motion_ != Motion::Slewing && motion_ != Motion::Parking)
        remembered_motion_ = motion_;
    motion_ = Motion::Slewing;
    emit_message(QStringLiteral("[INFO] Slewing to RA: %1 - DEC: %2")
                     .arg(sexagesimal(ra_hours_), sexagesimal(dec_degrees_)));
    IndiVector& equatorial = vector(EQUATORIAL);
    // The recorded state is set to Busy as well, so the next tick does not repeat this update.
    equatorial.state = last_eq_state_ = IndiState::Busy;
    emit_update(EQUATORIAL);
}

// Does nothing once the goto is no longer running, for instance after an abort, so a late call
// cannot start tracking.
void TelescopeModel::end_goto() {
    if (motion_ != Motion::Slewing)
        return;
    // As the simulator's slew completes: tracking from there on.
    motion_ = Motion::Tracking;
    vector(EQUATORIAL).state = IndiState::Idle;
    emit_message(QStringLiteral("[INFO] Telescope slew is complete. Tracking..."));
    // Turns the Idle just set into Ok, because the motion is now Tracking. That differs from the
    // Busy sent by begin_goto(), so the position goes out at once, after the track switch if a
    // tick had turned it off.
    new_ra_dec();
}
