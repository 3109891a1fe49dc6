#pragma once

// A Wayland compositor of the test's own: weston on its headless backend, drawing with the
// pixman renderer so that its screenshots show what the clients drew, on a socket in a
// private runtime folder, on a desktop of one plain colour, with every client's requests and
// events written to its log. It works before any QCoreApplication exists, so that a test's
// own application can be a client of it.

#include <QColor>
#include <QImage>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <sys/types.h>

class HeadlessWeston {
public:
    // The desktop's colour, which no window of the program has in either look.
    static const QColor DESKTOP_COLOUR;
    static constexpr int OUTPUT_WIDTH = 800;
    static constexpr int OUTPUT_HEIGHT = 720;

    // Starts weston and waits for its socket; error() says why it did not come.
    HeadlessWeston();
    // Ends weston (its own pid, never 0 or less) and waits for it.
    ~HeadlessWeston();
    HeadlessWeston(const HeadlessWeston&) = delete;
    HeadlessWeston& operator=(const HeadlessWeston&) = delete;

    bool running() const { return pid_ > 0 && error_.isEmpty(); }
    QString error() const { return error_; }

    QString runtime_dir() const { return runtime_.path(); }
    QString socket_name() const { return QStringLiteral("wayland-test"); }
    // The socket as an absolute path: WAYLAND_DISPLAY may name it so, without a runtime
    // folder of the client's own.
    QString socket_path() const;
    // Lets every user's programs connect (a client run as another user than the test).
    bool open_to_all_users();
    // What a Qt program needs to be a client of this compositor: Qt's Wayland platform, and
    // the socket by its absolute path, which needs no runtime folder of the client's own.
    // The window draws in shared memory: no client buffer integration, which would load
    // Mesa's EGL to look for OpenGL, and whose driver, unloaded at exit, leaves
    // LeakSanitizer leaks in a library it can no longer name. No title bar of Qt's own
    // either (weston draws none): the window's pixels are the window's.
    QProcessEnvironment client_environment() const;

    // Every line weston has logged so far, the protocol of each client among them:
    //   "[time][proto] client 0x55d0 rq xdg_toplevel@18.set_title(\"Corvalen\")"
    QStringList log_lines() const;
    // The clients (by weston's name for them) with a mapped toplevel titled `title`: one
    // that asked for the title and whose surface weston then put on its output.
    QStringList clients_showing(const QString& title) const;
    // The requests `client` made, as "interface.request(arguments)" without object ids.
    QStringList requests_of(const QString& client) const;

    // The whole output as weston-screenshooter takes it; a null image, with the reason in
    // error(), when it could not.
    QImage screenshot();

    // Why a program that needs weston cannot run here, or empty when it can: weston, its
    // screenshooter and Qt's Wayland platform plugin are installed.
    static QString missing_parts();

private:
    QTemporaryDir runtime_;
    QTemporaryDir work_;
    pid_t pid_ = -1;
    QString error_;
};
