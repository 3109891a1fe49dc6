/*
 * Runs a real indiserver with one driver as a child process and reads and sets that driver's
 * properties through the command line tools indi_getprop and indi_setprop. start() goes in a fixed
 * order: server process, listening port, simulation mode if the driver wants it, then the
 * connection. Property access goes through run_tool(), which starts a new process on port_, so it
 * needs the port start() has chosen. A failed tool shows as false or an empty result, which the
 * waiting loops take as "not yet" until their deadline.
 */
#include "tests/support/indi/indi_simulator.h"

#include "tests/support/indi/recording_indi_server.h"

#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QStringList TOOLS = {QStringLiteral("indiserver"), QStringLiteral("indi_setprop"),
                           QStringLiteral("indi_getprop")};
// Only a server that exits before it accepts connections leads to another attempt; other failures
// end start() at once.
constexpr int START_ATTEMPTS = 3;
// From the server's start to the driver connected: a second in a guest, far more in one
// emulated beside other guests on a busy machine.
constexpr int READY_LIMIT_MS = 20000;

bool accepts_connections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

// Empty when every tool is on the PATH. With two absent the result reads "indi_setprop,
// indi_getprop not installed (Debian package indi-bin)".
QString IndiSimulator::missing_tools() {
    QStringList missing;
    for (const QString& tool : TOOLS) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    }
    if (missing.isEmpty())
        return {};
    return missing.join(QStringLiteral(", ")) +
           QStringLiteral(" not installed (Debian package indi-bin)");
}

// With simulation false, start() skips the SIMULATION.ENABLE step for this driver.
IndiDriver IndiSimulator::telescope_simulator() {
    return {QStringLiteral("indi_simulator_telescope"), QLatin1String(DEVICE), false};
}

IndiSimulator::IndiSimulator(IndiDriver driver)
    : driver_(std::move(driver)) {}

IndiSimulator::~IndiSimulator() {
    stop();
}

bool IndiSimulator::start(QString* error) {
    using Clock = std::chrono::steady_clock;
    if (!socket_dir_.isValid()) {
        *error = QStringLiteral("no temporary directory for the server's socket");
        return false;
    }
    // Another process may take the free port before the server binds it: try again.
    for (int attempt = 0; attempt < START_ATTEMPTS; ++attempt) {
        port_ = unused_loopback_port();
        // Merging sends the error stream to the null device too, as nothing here reads the
        // server's output.
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.setStandardOutputFile(QProcess::nullDevice());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // INDI drivers keep their saved configuration under HOME, so a private one keeps the
        // user's own settings out of the run and unchanged by it.
        environment.insert(QStringLiteral("HOME"), socket_dir_.path());
        server_.setProcessEnvironment(environment);
        server_.start(QStringLiteral("indiserver"),
                      {QStringLiteral("-u"), socket_dir_.filePath(QStringLiteral("indiserver")),
                       QStringLiteral("-p"), QString::number(port_), driver_.program});
        if (!server_.waitForStarted(5000)) {
            *error = QStringLiteral("indiserver did not start: ") + server_.errorString();
            return false;
        }
        // One deadline covers all the waits below, so a slow early step leaves less time for later
        // ones; a new attempt gets a new deadline.
        const auto limit = Clock::now() + std::chrono::milliseconds(READY_LIMIT_MS);
        while (server_.state() == QProcess::Running && !accepts_connections(port_) &&
               Clock::now() < limit)
            QThread::msleep(20);
        if (server_.state() != QProcess::Running)
            continue;
        // The loop also ends at the deadline, so the port is probed once more to tell a late
        // success from a timeout.
        if (!accepts_connections(port_)) {
            *error = QStringLiteral("indiserver does not accept connections on port %1").arg(port_);
            return false;
        }
        // The driver defines its properties shortly after the server listens. The simulation
        // mode read back before the connection is asked for: each tool has a connection of
        // its own, and the server may pass a later one's message on first; a driver that
        // connects outside its simulation tries a serial port that is not there.
        if (driver_.simulation && !switched_on(QStringLiteral("SIMULATION.ENABLE"), limit)) {
            *error = QStringLiteral("%1 has no simulation mode").arg(driver_.device);
            return false;
        }
        // The result is not needed: the loop below reads the switch back, which also covers a
        // driver that takes the message but is slow to connect.
        set_when_defined(QStringLiteral("CONNECTION.CONNECT=On"), limit);
        while (get(QStringLiteral("CONNECTION.CONNECT")) != QLatin1String("On") &&
               Clock::now() < limit)
            QThread::msleep(50);
        if (get(QStringLiteral("CONNECTION.CONNECT")) == QLatin1String("On"))
            return true;
        *error = QStringLiteral("%1 did not connect").arg(driver_.device);
        return false;
    }
    *error = QStringLiteral("indiserver exited at start (port %1 taken?)").arg(port_);
    return false;
}

bool IndiSimulator::switched_on(const QString& element,
                                std::chrono::steady_clock::time_point limit) {
    if (!set_when_defined(element + QStringLiteral("=On"), limit))
        return false;
    // The value is read before the clock, so even a deadline already past allows one look.
    while (get(element) != QLatin1String("On")) {
        if (std::chrono::steady_clock::now() >= limit)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Repeats the tool until it succeeds, at least once even after the deadline, since it fails while
// the property is not defined yet.
bool IndiSimulator::set_when_defined(const QString& assignment,
                                     std::chrono::steady_clock::time_point limit) {
    while (!set(assignment)) {
        if (std::chrono::steady_clock::now() >= limit)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Takes up to about six seconds: three for an orderly end, three more after the kill. Calling it
// again is harmless, as the destructor does after an explicit stop.
void IndiSimulator::stop() {
    if (server_.state() == QProcess::NotRunning)
        return;
    // SIGTERM to the server's own pid; its driver ends when the server's pipe closes.
    server_.terminate();
    if (!server_.waitForFinished(3000)) {
        server_.kill();
        server_.waitForFinished(3000);
    }
}

// With -1 the tool prints the bare value without its name, so callers can compare it directly with
// "On". A failure and an empty value both return an empty string.
QString IndiSimulator::get(const QString& property_element) const {
    QString value;
    if (!run_tool(QStringLiteral("indi_getprop"),
                  {QStringLiteral("-1"), QStringLiteral("-t"), QStringLiteral("2"),
                   driver_.device + '.' + property_element},
                  &value))
        return {};
    return value;
}

// If the tool fails, the map is empty rather than partly filled.
QMap<QString, QString> IndiSimulator::get_all(const QStringList& property_elements) const {
    QStringList arguments = {QStringLiteral("-t"), QStringLiteral("2")};
    for (const QString& element : property_elements)
        arguments << driver_.device + '.' + element;
    QString output;
    QMap<QString, QString> values;
    if (!run_tool(QStringLiteral("indi_getprop"), arguments, &output))
        return values;
    const QString prefix = driver_.device + '.';
    for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
        // For device "Dev", the line "Dev.CONNECTION.CONNECT=On" has a prefix of 4 characters and
        // its first '=' at 22, giving key "CONNECTION.CONNECT" and value "On". Later '=' signs
        // stay in the value.
        const int equals = line.indexOf('=');
        if (line.startsWith(prefix) && equals > 0)
            values.insert(line.mid(prefix.size(), equals - prefix.size()), line.mid(equals + 1));
    }
    return values;
}

bool IndiSimulator::set(const QString& assignment) const {
    QString ignored;
    return run_tool(QStringLiteral("indi_setprop"), {driver_.device + '.' + assignment}, &ignored);
}

// Writes to output only on success, with the trailing newline trimmed off.
bool IndiSimulator::run_tool(const QString& tool_name, const QStringList& arguments,
                             QString* output) const {
    TestProcess tool;
    tool.start(tool_name, QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                      QStringLiteral("-p"), QString::number(port_)} +
                              arguments);
    // Five seconds is longer than the two that -t gives indi_getprop, so that tool normally gives
    // up by itself first.
    if (!tool.waitForFinished(5000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        return false;
    *output = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    return true;
}
