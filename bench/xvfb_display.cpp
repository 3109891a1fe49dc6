/*
 * Runs a private Xvfb as a child process and hands its display to client programs. start()
 * launches the server and reads back the display number, environment_for_clients() puts that
 * number into a client's environment, and the destructor ends the server. A client environment is
 * of use only after start() has returned true, since display_ is empty until then.
 */
#include "bench/xvfb_display.h"

#include <QStandardPaths>

XvfbDisplay::~XvfbDisplay() {
    // A polite stop first, so that Xvfb can clean up after itself; the kill comes only after five
    // seconds.
    if (server_.state() != QProcess::NotRunning && server_.processId() > 0) {
        server_.terminate();
        if (!server_.waitForFinished(5000))
            server_.kill();
        server_.waitForFinished(5000);
    }
}

QString XvfbDisplay::missing() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return QStringLiteral("Xvfb not installed (Debian package xvfb)");
    return {};
}

bool XvfbDisplay::start(QString* error) {
    // Xvfb writes the display number it took to the descriptor given, its standard output.
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1024x768x24")});
    if (!server_.waitForStarted(5000)) {
        *error = QStringLiteral("Xvfb did not start: ") + server_.errorString();
        return false;
    }
    QByteArray output;
    // The number may come in pieces, so reading goes on to the newline. It ends early when ten
    // seconds bring no data or the server exits.
    while (!output.contains('\n') && server_.waitForReadyRead(10000))
        output += server_.readAllStandardOutput();
    bool number = false;
    output.trimmed().toInt(&number);
    if (!number) {
        *error = QStringLiteral("Xvfb did not say which display it took");
        return false;
    }
    // An output of "99\n" gives ":99".
    display_ = QLatin1Char(':') + QString::fromLatin1(output.trimmed());
    return true;
}

QProcessEnvironment XvfbDisplay::environment_for_clients(QProcessEnvironment environment) const {
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}
