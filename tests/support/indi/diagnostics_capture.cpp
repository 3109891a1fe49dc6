#include "tests/support/indi/diagnostics_capture.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

DiagnosticsCapture::DiagnosticsCapture() {
    std::fflush(stderr);
    saved_fd_ = ::dup(STDERR_FILENO);
    capture_fd_ = ::memfd_create("diagnostics_capture", MFD_CLOEXEC);
    ::dup2(capture_fd_, STDERR_FILENO);
}

DiagnosticsCapture::~DiagnosticsCapture() {
    // Left without finish(): a check failed and the test returned early. What was caught
    // tells what led up to the failure, so it goes out after all.
    for (const QString& line : finish())
        std::fprintf(stderr, "%s\n", qPrintable(line));
}

QStringList DiagnosticsCapture::finish() {
    if (saved_fd_ < 0)
        return {};
    std::fflush(stderr);
    ::dup2(saved_fd_, STDERR_FILENO);
    ::close(saved_fd_);
    saved_fd_ = -1;

    QByteArray text;
    char chunk[4096];
    ssize_t got = 0;
    ::lseek(capture_fd_, 0, SEEK_SET);
    while ((got = ::read(capture_fd_, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<int>(got));
    ::close(capture_fd_);
    capture_fd_ = -1;

    QStringList lines = QString::fromUtf8(text).split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    // The link's health follows how busy the machine is, not what a test does: on a loaded
    // one a loopback's round trip can pass its limit at any moment. So does the line of a
    // machine without a sound device, which the window opens once it is first painted,
    // whenever that is. Their lines go on to standard error, and their own tests follow the
    // signals and the sounds.
    for (auto line = lines.begin(); line != lines.end();) {
        if (line->startsWith(QLatin1String("Poor link: ")) ||
            line->startsWith(QLatin1String("Link good again: ")) ||
            line->startsWith(QLatin1String("No sound: "))) {
            std::fprintf(stderr, "%s\n", qPrintable(*line));
            line = lines.erase(line);
        } else {
            ++line;
        }
    }
    return lines;
}
