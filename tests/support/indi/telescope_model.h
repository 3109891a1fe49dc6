#pragma once

// The mount's side of a fake INDI server: a telescope driver as INDI's Telescope base class
// and Debian's telescope simulator (indi-bin 1.9.9) behave towards their clients. It takes
// the commands a client sends and answers with what that driver writes, in the same order
// and with the same states, quirks included:
// - a move while parked: a warning and the motion vector Idle, nothing moves;
// - the move that is already running again: no answer at all;
// - the opposite direction while moving: a stop (the vector Idle with every switch Off);
// - every stop first publishes TARGET_EOD_COORD at the current position;
// - tracking while parked: a warning only, yet the switch the client sent is kept, so the
//   next tick of the driver's timer publishes tracking Idle and Off;
// - an abort clears only the motion vectors that are Busy;
// - a park is Busy at first and ends at the next tick (or after its duration) once no axis
//   is being moved (a move does not stop it, nor does it stop the move); unpark publishes
//   TELESCOPE_PARK Ok twice; any park switch while one is Busy aborts it, Alert.
// Other drivers of the same release answer a stop otherwise (set_stop_answer()).
// Pure: no sockets, no threads, no clock of its own. The caller hands in the time and takes
// the output.

#include "tests/support/indi/indi_stream_parser.h"
#include "tests/support/indi/indi_vector.h"

#include <QMap>
#include <QStringList>
#include <chrono>
#include <optional>

class TelescopeModel {
public:
    using Clock = std::chrono::steady_clock;
    enum class PierSide { West, East };

    // Connected, unparked, not tracking, at rest; the simulator's slew rates with 3x on.
    explicit TelescopeModel(QString device);

    const QString& device() const { return device_; }

    // A getProperties for this device: every property it defines now, or the named one,
    // even one it deleted when it was disconnected.
    void define(const QString& name);
    // A client's new*Vector for this device.
    void apply(const IndiElement& element, Clock::time_point now);
    // The driver's timer, while connected: a park ends, guide pulses end, the axes move,
    // and the position is published when it changed.
    void tick(Clock::time_point now);
    // A restarted driver: at rest, unparked, not tracking, connected; the slew rates and
    // labels set by a test stay.
    void restart();

    // How the driver answers a stop of an axis (its switches all Off, or the other
    // direction while it moves) and an abort, as Debian's drivers do in their simulation.
    // The base class has written the client's switches before it asks the driver.
    enum class StopAnswer {
        Simulator, // the telescope simulator's: the axis stops, Idle
        // iOptronV3's: every stop fails, "[ERROR] Error stopping N/S motion." (or W/E) and
        // the vector Alert with the switches as the client wrote them, the axis moving on;
        // every abort fails, Alert, and stops nothing.
        RefusesEvery,
        // PMC8's: a stop of an axis at rest is Alert, with nothing said (its driver will not
        // stop a direction it is not moving in); a moving axis stops as the simulator's does.
        AlertAtRest,
        // Temma's: every move, stop and abort fails in its simulation, "[ERROR] Command ...
        // is unhandled in Simulation." and the vector Alert with the switches as the client
        // wrote them, the axis as it was.
        RefusesEveryCommand,
    };
    // Kept across a restart: it is the driver's own way.
    void set_stop_answer(StopAnswer answer) { stop_answer_ = answer; }

    // How the driver answers a park and an unpark, by what its Park() and UnPark() do.
    enum class ParkAnswer {
        Simulator, // a park Busy until its slew ends, an unpark Ok at once
        // Park() fails: "[ERROR] Parking failed: the mount is outside its limits." and the
        // vector Alert with the switch that was on before (UNPARK), as the base class does.
        RefusesPark,
        // UnPark() works on its own: the vector Busy with UNPARK on, then, as a park ends, the
        // mount unparked, Ok (as drivers do that move the mount out of its park first).
        UnparkTakesAWhile,
    };
    void set_park_answer(ParkAnswer answer) { park_answer_ = answer; }
    // How long a park's slew, or such an unpark, lasts: it ends at the first tick this long
    // after the tick that saw it begin; zero, at the next tick. Kept across a restart.
    void set_park_duration(std::chrono::milliseconds duration) { park_duration_ = duration; }

    // What the driver does on its own.
    void set_pier_side(PierSide side);
    void begin_goto();
    void end_goto();
    void message(const QString& text);

    // What later definitions carry.
    void set_slew_rates(const QStringList& names, const QStringList& labels, int current);
    // `member` empty: the vector's own label.
    void relabel(const QString& property, const QString& member, const QString& label);
    // Sent as the property's definition instead of the one made from the model; empty
    // bytes go back to that.
    void override_definition(const QString& property, const QByteArray& xml);

    bool connected() const { return connected_; }
    bool parked() const { return parked_; }
    // A park or an unpark under way.
    bool park_busy() const { return park_pending_ || unpark_pending_; }
    // Either axis moves, whatever its switches say: after a stop that failed they are Off.
    bool moving() const { return last_ns_motion_ >= 0 || last_we_motion_ >= 0; }
    // A timed guide pulse runs on either axis.
    bool guiding() const { return guide_ns_end_ || guide_we_end_; }
    bool tracking() const;
    int slew_rate_index() const;
    // (member, on) of a switch vector, in definition order.
    QList<QPair<QString, bool>> switches(const QString& property) const;
    double ra_hours() const { return ra_hours_; }
    double dec_degrees() const { return dec_degrees_; }

    // What the driver has written since the last call, in order.
    QList<DriverOutput> take_output();

private:
    enum class Motion { Idle, Slewing, Tracking, Parking, Parked }; // TelescopeStatus

    IndiVector& vector(const QString& name);
    void emit_update(const QString& name, const QString& message = {});
    void emit_message(const QString& text);
    void define_telescope_properties();

    // libindi's IUUpdateSwitch / IUUpdateNumber: false after writing the error update.
    bool update_switches(IndiVector& vector, const QList<QPair<QString, bool>>& states);
    bool update_numbers(IndiVector& vector, const QList<QPair<QString, double>>& values);
    bool reject_unknown_member(IndiVector& vector, const QString& member);

    void apply_switches(const QString& name, const QList<QPair<QString, bool>>& states);
    void apply_numbers(const QString& name, const QList<QPair<QString, double>>& values,
                       Clock::time_point now);
    void apply_connection(const QList<QPair<QString, bool>>& states);
    void apply_park(const QList<QPair<QString, bool>>& states);
    void apply_motion(const QString& name, const QList<QPair<QString, bool>>& states);
    void apply_abort();
    void apply_track_state(const QList<QPair<QString, bool>>& states);
    void apply_guide(const QString& name, const QList<QPair<QString, double>>& values,
                     Clock::time_point now);
    void sync_park_status(bool parked);
    void new_ra_dec();
    void move_axes(Clock::time_point now);

    const QString device_;
    QList<IndiVector> configured_; // as the test set them up: what a restart goes back to
    QList<IndiVector> vectors_;    // in the order the driver defines them; CONNECTION first
    QMap<QString, QByteArray> overrides_;
    QList<DriverOutput> output_;

    bool connected_ = true;
    bool parked_ = false;
    Motion motion_ = Motion::Idle;
    Motion remembered_motion_ = Motion::Idle;
    int last_ns_motion_ = -1; // index of the running direction, -1 at rest
    int last_we_motion_ = -1;
    IndiState last_eq_state_ = IndiState::Idle;
    bool park_pending_ = false; // a park slew that ends at a tick
    std::optional<Clock::time_point> park_ends_at_;
    bool unpark_pending_ = false; // an unpark that ends at a tick, as a park does
    ParkAnswer park_answer_ = ParkAnswer::Simulator;
    std::chrono::milliseconds park_duration_{0};
    std::optional<Clock::time_point> guide_ns_end_;
    std::optional<Clock::time_point> guide_we_end_;
    std::optional<Clock::time_point> last_tick_;
    double ra_hours_ = 6.0;
    double dec_degrees_ = 45.0;
    PierSide pier_side_ = PierSide::East;
    StopAnswer stop_answer_ = StopAnswer::Simulator;
};
