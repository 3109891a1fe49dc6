#pragma once

// The program's one link to the telescope mount: it sends INDI switch vectors to the INDI
// server, each over a connection of its own, and keeps the tracking belief and the list
// of slew rates that the wheel steps through.

#include "mount/indi_xml.h"

#include <QString>
#include <QStringList>
#include <optional>

class EkosMountProxy {
public:
    static constexpr double SOCKET_TIMEOUT = 1.0;
    static constexpr double SLEW_RATE_REPLY_WINDOW = 3.0;
    static constexpr int RECEIVE_SIZE = 4096;
    // A slew-rate definition is well under a kilobyte; a server that streams more than
    // this without ever closing it is not answering the query.
    static constexpr int MAX_REPLY_BYTES = 1 << 20;

    explicit EkosMountProxy(QString indi_host = QStringLiteral("127.0.0.1"), int indi_port = 7624,
                            QString device_name = QStringLiteral("Skywatcher Alt-Az"));
    virtual ~EkosMountProxy() = default;

    EkosMountProxy(const EkosMountProxy&) = delete;
    EkosMountProxy& operator=(const EkosMountProxy&) = delete;

    // Connection: written by the window only while no capture worker runs.
    QString indi_host;
    int indi_port;
    QString device_name;

    // The program's own belief; never read back from the server.
    bool tracking_active = false;
    QStringList slew_rate_names;
    QStringList slew_rates;
    int current_rate_idx = 0;

    // `device_name` quoted for an XML attribute, quotes included.
    QString _dev() const;
    QString _switch_xml(const QString& prop_name, const SwitchStateList& states) const;

    // Opens a connection, writes the whole text, closes it. False (and one printed line)
    // on any failure. Virtual so that tests can record what would be sent.
    virtual bool send_indi_command(const QString& xml_command);

    void _send_motion(const QString& prop_name, const QString& element_on,
                      const QString& element_off);
    void move_north();
    void move_south();
    void move_east();
    void move_west();
    // Both axes off, north-south first; the second goes out even if the first failed.
    void stop();
    bool toggle_tracking();

    // Selects the rate at `index` (clamped) and sends it; its label, or nothing when the
    // rate list is empty.
    std::optional<QString> set_slew_rate(int index);
    // The two halves of set_slew_rate, so that a burst of wheel steps sends one message.
    std::optional<QString> select_slew_rate(int index);
    void send_slew_rate();

    // Asks the server for the mount's slew rates; falls back to the four standard ones.
    // Always true: the list is usable afterwards either way.
    bool fetch_slew_rates(double timeout = SLEW_RATE_REPLY_WINDOW);

private:
    void use_default_rates();
};
