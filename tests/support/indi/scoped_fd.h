/*
 * Holds one descriptor at a time; a move hands it over and leaves -1 behind, so it is closed once.
 */
#pragma once

// A file descriptor that is closed when its owner goes away.

#include <unistd.h>
#include <utility>

class ScopedFd {
public:
    explicit ScopedFd(int fd = -1)
        : fd_(fd) {}
    ~ScopedFd() { reset(); }
    ScopedFd(ScopedFd&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)) {}
    ScopedFd& operator=(ScopedFd&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes the held descriptor before taking the new one, so fd must not be the one already
    // held.
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};
