/*
 * Runs one weston process for the lifetime of an object and learns what its clients do from the
 * protocol log. The constructor writes the configuration, spawns weston and polls until the
 * desktop is up; each query afterwards reads the whole log again. A screenshot is a second process
 * on the same socket, whose PNG is picked up from the work folder. A failure leaves its reason in
 * error_, which nothing clears later, so running() stays false even after one failed screenshot.
 */
#include "tests/support/wayland/headless_weston.h"

#include "tests/support/process/test_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// The background is written as alpha, red, green, blue: 0xff00ff00 is opaque green and must stay
// equal to DESKTOP_COLOUR.
const QString CONFIG = QStringLiteral("[core]\n"
                                      "idle-time=0\n"
                                      "[shell]\n"
                                      "background-color=0xff00ff00\n"
                                      "panel-position=none\n"
                                      "locking=false\n"
                                      "animation=none\n"
                                      "startup-animation=none\n"
                                      "[input-method]\n"
                                      "path=\n");
// Bounds an order of magnitude above what a loaded 2-core machine takes.
constexpr int START_LIMIT_MS = 30000;
constexpr int SCREENSHOT_LIMIT_MS = 30000;
// Applies to each wait separately: the destructor may wait this long after SIGTERM and again after
// SIGKILL, 20 seconds in all.
constexpr int END_LIMIT_MS = 10000;

// "[12:10:25.207][proto] client 0x55f5cc006970 rq xdg_toplevel@18.set_title("Corvalen")"
const QRegularExpression PROTOCOL_LINE(
    QStringLiteral("\\[proto\\] client (\\S+) (rq|ev) (\\w+)@\\d+\\.(\\w+\\(.*\\))$"));

// The environment of this process with `changes` ("NAME=value") in place of its own.
std::vector<QByteArray> environment_with(const QList<QByteArray>& changes) {
    std::vector<QByteArray> entries;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray text(*entry);
        // The name keeps its '=' so that only whole names match: without it, an entry XDG_RUNTIME
        // would be replaced by a change to XDG_RUNTIME_DIR.
        const QByteArray name = text.left(text.indexOf('=') + 1);
        bool replaced = false;
        for (const QByteArray& change : changes)
            replaced = replaced || change.startsWith(name);
        if (!replaced)
            entries.push_back(text);
    }
    for (const QByteArray& change : changes)
        entries.push_back(change);
    return entries;
}

// Starts `arguments` in `directory`, its output into `output`; the pid, or -1.
pid_t spawn(const QStringList& arguments, const QList<QByteArray>& environment_changes,
            const QString& directory, const QString& output) {
    // argv and envp hold bare pointers into these byte arrays, which must therefore stay alive and
    // unchanged until posix_spawn has returned.
    std::vector<QByteArray> argument_bytes;
    for (const QString& argument : arguments)
        argument_bytes.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : argument_bytes)
        argv.push_back(argument.data());
    // posix_spawn finds the end of both arrays by a null pointer.
    argv.push_back(nullptr);
    std::vector<QByteArray> environment = environment_with(environment_changes);
    std::vector<char*> envp;
    for (QByteArray& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The child carries these actions out in the order they are added; the folder change does not
    // touch this process's own working directory.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray directory_bytes = QFile::encodeName(directory);
    const QByteArray output_bytes = QFile::encodeName(output);
    posix_spawn_file_actions_addchdir_np(&actions, directory_bytes.constData());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Nothing is truncated, so repeated screenshots append to one output file, and tail_of() shows
    // the latest part.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_bytes.constData(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Has to follow the open of standard output, or errors would go to the stream inherited from
    // this process.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first argument must be a path. It returns the error
    // number itself instead of setting errno.
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Waits up to `limit_ms` for the child to end; its wait status, or -1 while it runs on.
int wait_for(pid_t pid, int limit_ms) {
    // A returned status means the child has been reaped: its pid may be reused by the system and
    // must not be signalled again. With a limit of 0 this polls once, or twice about 10 ms apart
    // when the first check falls within the same millisecond.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return status;
        // A failed waitpid, as for a pid already reaped, gives -1 too.
        if (ended < 0 || waited.elapsed() > limit_ms)
            return -1;
        QThread::msleep(10);
    }
}

QString tail_of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no %1)").arg(path);
    const QByteArray text = file.readAll();
    // Takes the last 2000 bytes, or the whole text when it is shorter.
    return QString::fromUtf8(text.right(2000));
}

} // namespace

const QColor HeadlessWeston::DESKTOP_COLOUR = QColor(0, 255, 0);

QString HeadlessWeston::missing_parts() {
    QStringList missing;
    for (const char* program : {"weston", "weston-screenshooter"}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            missing << QLatin1String(program);
    }
    // Asks the Qt this program runs with for its plugin folder.
    const QString plugin = QLibraryInfo::location(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platforms/libqwayland-generic.so");
    if (!QFileInfo::exists(plugin))
        missing << QStringLiteral("Qt's Wayland platform (%1)").arg(plugin);
    if (missing.isEmpty())
        return QString();
    return missing.join(QStringLiteral(", ")) +
           QStringLiteral(" missing (scripts/install-deps.sh test installs them)");
}

HeadlessWeston::HeadlessWeston() {
    error_ = missing_parts();
    if (!error_.isEmpty())
        return;
    if (!runtime_.isValid() || !work_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    QFile config(work_.filePath(QStringLiteral("weston.ini")));
    if (!config.open(QIODevice::WriteOnly) || config.write(CONFIG.toUtf8()) < 0) {
        error_ = QStringLiteral("cannot write %1").arg(config.fileName());
        return;
    }
    // Closing flushes the buffered text, so that weston finds the whole configuration when it
    // starts.
    config.close();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("weston"));
    // The proto scope puts the clients' messages into weston.log. Without it the wait below would
    // run to its limit, and the log queries would find nothing.
    pid_ = spawn(
        {program, QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
         QStringLiteral("--width=%1").arg(OUTPUT_WIDTH),
         QStringLiteral("--height=%1").arg(OUTPUT_HEIGHT),
         QStringLiteral("--socket=") + socket_name(),
         QStringLiteral("--config=") + config.fileName(),
         // The screenshooter answers any client only with the debug protocol on.
         QStringLiteral("--debug"),
         QStringLiteral("--log=") + work_.filePath(QStringLiteral("weston.log")),
         QStringLiteral("--logger-scopes=log,proto")},
        {"XDG_RUNTIME_DIR=" + QFile::encodeName(runtime_.path()), "WAYLAND_DISPLAY=", "DISPLAY="},
        work_.path(), work_.filePath(QStringLiteral("weston.out")));
    if (pid_ <= 0) {
        error_ = QStringLiteral("weston did not start");
        return;
    }
    QElapsedTimer waited;
    waited.start();
    // The socket comes before the desktop's own client, which says when the desktop is up.
    const auto desktop_ready = [this] {
        return QFileInfo::exists(socket_path()) &&
               !log_lines().filter(QStringLiteral(".desktop_ready()")).isEmpty();
    };
    while (!desktop_ready()) {
        // Any status counts as a failure here, even a clean exit. The child is reaped by then, so
        // pid_ is reset to keep the destructor from signalling a stale pid.
        if (wait_for(pid_, 0) != -1) {
            pid_ = -1;
            error_ = QStringLiteral("weston ended: ") +
                     tail_of(work_.filePath(QStringLiteral("weston.out")));
            return;
        }
        // pid_ stays set on this path, so the destructor still ends the weston that came up too
        // slowly.
        if (waited.elapsed() > START_LIMIT_MS) {
            error_ = QStringLiteral("weston's desktop did not come up within %1 ms: %2")
                         .arg(START_LIMIT_MS)
                         .arg(tail_of(work_.filePath(QStringLiteral("weston.log"))));
            return;
        }
        QThread::msleep(20);
    }
}

HeadlessWeston::~HeadlessWeston() {
    if (pid_ <= 0)
        return;
    // The temporary folders are members and are removed only after this body, when weston has had
    // its chance to end.
    signal_started_process(pid_, SIGTERM, "weston");
    if (wait_for(pid_, END_LIMIT_MS) == -1) {
        signal_started_process(pid_, SIGKILL, "weston");
        // Reaps the killed process, which would otherwise remain as a zombie.
        wait_for(pid_, END_LIMIT_MS);
    }
}

QString HeadlessWeston::socket_path() const {
    return QDir(runtime_.path()).filePath(socket_name());
}

bool HeadlessWeston::open_to_all_users() {
    // Connecting needs search permission on the folder and write permission on the socket. Mode
    // 0711 lets others reach the socket by its name without listing the folder.
    return chmod(QFile::encodeName(runtime_.path()).constData(), 0711) == 0 &&
           chmod(QFile::encodeName(socket_path()).constData(), 0777) == 0;
}

QProcessEnvironment HeadlessWeston::client_environment() const {
    // Starts empty and holds only the variables set here; a caller that needs PATH or HOME has to
    // add them.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_path());
    environment.insert(QStringLiteral("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"),
                       QStringLiteral("none"));
    environment.insert(QStringLiteral("QT_WAYLAND_DISABLE_WINDOWDECORATION"), QStringLiteral("1"));
    return environment;
}

QStringList HeadlessWeston::log_lines() const {
    QFile log(work_.filePath(QStringLiteral("weston.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Weston may still be writing, so the last line can be incomplete; the next call reads it
    // again.
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
}

QStringList HeadlessWeston::clients_showing(const QString& title) const {
    const QString asked = QStringLiteral("set_title(\"%1\")").arg(title);
    QStringList titled;
    QStringList mapped;
    // Order matters: a surface's enter event counts only after its client has set the title. For
    // example, client 0x55d0 sends set_title("Corvalen") and joins titled; a later wl_surface
    // enter event for 0x55d0 moves it into the result. Clients are never taken out again, so one
    // that has since closed its window or changed its title is still returned.
    for (const QString& line : log_lines()) {
        const QRegularExpressionMatch match = PROTOCOL_LINE.match(line);
        if (!match.hasMatch())
            continue;
        const QString client = match.captured(1);
        if (match.captured(3) == QLatin1String("xdg_toplevel") && match.captured(4) == asked &&
            !titled.contains(client))
            titled << client;
        else if (titled.contains(client) && match.captured(2) == QLatin1String("ev") &&
                 match.captured(3) == QLatin1String("wl_surface") &&
                 match.captured(4).startsWith(QLatin1String("enter(")) && !mapped.contains(client))
            mapped << client;
    }
    return mapped;
}

QStringList HeadlessWeston::requests_of(const QString& client) const {
    QStringList requests;
    for (const QString& line : log_lines()) {
        const QRegularExpressionMatch match = PROTOCOL_LINE.match(line);
        // Events are left out, and only the id of the object called is dropped; the arguments stay
        // as logged.
        if (match.hasMatch() && match.captured(1) == client &&
            match.captured(2) == QLatin1String("rq"))
            requests << match.captured(3) + QLatin1Char('.') + match.captured(4);
    }
    return requests;
}

QImage HeadlessWeston::screenshot() {
    const QDir work(work_.path());
    // Old pictures go first, so that the one file found afterwards must be from this run.
    for (const QString& old : work.entryList({QStringLiteral("wayland-screenshot-*.png")}))
        QFile::remove(work.filePath(old));
    const QString output = work.filePath(QStringLiteral("screenshooter.out"));
    // The socket is given by name here, which the client looks up in XDG_RUNTIME_DIR, so both
    // variables are needed.
    const pid_t shooter =
        spawn({QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter"))},
              {"XDG_RUNTIME_DIR=" + QFile::encodeName(runtime_.path()),
               "WAYLAND_DISPLAY=" + socket_name().toUtf8()},
              work_.path(), output);
    if (shooter <= 0) {
        error_ = QStringLiteral("weston-screenshooter did not start");
        return QImage();
    }
    const int status = wait_for(shooter, SCREENSHOT_LIMIT_MS);
    if (status == -1) {
        // Killed and reaped before returning, so that a late screenshooter cannot leave a picture
        // for the next call to find.
        signal_started_process(shooter, SIGKILL, "weston-screenshooter");
        wait_for(shooter, END_LIMIT_MS);
        error_ = QStringLiteral("weston-screenshooter did not end");
        return QImage();
    }
    const QStringList taken = work.entryList({QStringLiteral("wayland-screenshot-*.png")});
    // The exit code has meaning only for a process that exited by itself, hence WIFEXITED first.
    // An exit code of 0 without exactly one picture is a failure as well.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || taken.size() != 1) {
        error_ = QStringLiteral("weston-screenshooter failed: ") + tail_of(output);
        return QImage();
    }
    // The constructor reads the whole file into memory, so the file can be removed right after.
    QImage image(work.filePath(taken.first()));
    QFile::remove(work.filePath(taken.first()));
    if (image.isNull())
        error_ = QStringLiteral("the screenshot does not read as a PNG image");
    return image;
}
