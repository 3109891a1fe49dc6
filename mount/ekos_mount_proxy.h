#pragma once

// The program's one link to the telescope mount: it sends INDI switch vectors to the INDI
// server, each over a connection of its own, and keeps the tracking belief and the list
// of slew rates that the wheel steps through. Every call blocks until the server has read
// the message or a time-out has passed; MountLink runs them on a thread of their own.

#include "mount/indi_xml.h"
#include "mount/motion.h"

#include <QString>
#include <QStringList>
#include <optional>

class EkosMountProxy {
public:
    static constexpr double SOCKET_TIMEOUT = 1.0;
    static constexpr double SLEW_RATE_REPLY_WINDOW = 3.0;
    // Reading back the motion state: the server answers from the driver at once.
    static constexpr double MOTION_REPLY_WINDOW = 2.0;
    static constexpr int RECEIVE_SIZE = 4096;
    // A slew-rate definition is well under a kilobyte; a server that streams more than
    // this without ever closing it is not answering the query.
    static constexpr int MAX_REPLY_BYTES = 1 << 20;

    enum class MotionState { Stopped, Moving, NoAnswer };

    explicit EkosMountProxy(QString indi_host = QStringLiteral("127.0.0.1"), int indi_port = 7624,
                            QString device_name = QStringLiteral("Skywatcher Alt-Az"));
    virtual ~EkosMountProxy() = default;

    EkosMountProxy(const EkosMountProxy&) = delete;
    EkosMountProxy& operator=(const EkosMountProxy&) = delete;

    // Connection: written only on the thread that sends.
    QString indi_host;
    int indi_port;
    QString device_name;

    // The program's own belief, changed only once the server has the command.
    bool tracking_active = false;
    QStringList slew_rate_names;
    QStringList slew_rates;
    int current_rate_idx = 0;

    // While `fd` is readable every call fails at once and interrupted() says so.
    void set_interrupt_fd(int fd) { interrupt_fd_ = fd; }
    bool interrupted() const { return interrupted_; }

    // `device_name` quoted for an XML attribute, quotes included.
    QString _dev() const;
    QString _switch_xml(const QString& prop_name, const SwitchStateList& states) const;

    // Opens a connection, writes the whole text, ends our side and waits for the server to
    // close its own, which it does once it has read and passed on everything: true then.
    // False (and one printed line) on any failure; the connection is then reset, so that
    // nothing of this message can reach the server after a later one.
    // Virtual so that tests can record what would be sent.
    virtual bool send_indi_command(const QString& xml_command);

    bool _send_motion(const QString& prop_name, const QString& element_on,
                      const QString& element_off);
    bool move_north();
    bool move_south();
    bool move_east();
    bool move_west();
    bool move(Motion motion);
    // Both axes off, north-south first; the second goes out even if the first failed.
    // True when the server has both.
    bool stop();
    // The driver's own abort: ends every motion without touching tracking.
    bool abort_motion();
    // Asks for the opposite of the belief; the new state once the server has it, or
    // nothing (the belief unchanged).
    std::optional<bool> toggle_tracking();

    // Selects the rate at `index` (clamped) and sends it; its label, or nothing when the
    // rate list is empty.
    std::optional<QString> set_slew_rate(int index);
    // The two halves of set_slew_rate, so that a burst of wheel steps sends one message.
    std::optional<QString> select_slew_rate(int index);
    bool send_slew_rate();

    // Asks the server for the mount's slew rates; falls back to the four standard ones.
    // Always true: the list is usable afterwards either way. An interrupted call changes
    // nothing.
    bool fetch_slew_rates(double timeout = SLEW_RATE_REPLY_WINDOW);

    // Reads both motion properties back from the mount. Virtual for the same tests.
    virtual MotionState read_motion_state();

private:
    void use_default_rates();

    int interrupt_fd_ = -1;
    bool interrupted_ = false;
};
