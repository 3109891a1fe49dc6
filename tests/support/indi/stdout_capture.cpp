#include "tests/support/indi/stdout_capture.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    saved_fd_ = ::dup(STDOUT_FILENO);
    capture_fd_ = ::memfd_create("stdout_capture", MFD_CLOEXEC);
    ::dup2(capture_fd_, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
    // Left without finish(): a check failed and the test returned early. What was caught
    // holds the failure's own message, so it goes out after all.
    for (const QString& line : finish())
        std::printf("%s\n", qPrintable(line));
}

QStringList StdoutCapture::finish() {
    if (saved_fd_ < 0)
        return {};
    std::fflush(stdout);
    ::dup2(saved_fd_, STDOUT_FILENO);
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
    return lines;
}
