/*
 * Builds the whole line first, then writes and flushes it under one lock shared by all callers.
 */
#include "platform/diagnostics.h"

#include <cstdio>
#include <mutex>

void print_line(const QString& line) {
    static std::mutex stderr_mutex;
    const QByteArray bytes = line.toUtf8() + '\n';
    std::lock_guard<std::mutex> lock(stderr_mutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}
