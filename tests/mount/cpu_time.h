#pragma once

// CPU time this process has used so far, in seconds: how a test tells a thread that rests
// from one that spins, whatever the load beside it.

#include <ctime>

inline double cpu_seconds() {
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return used.tv_sec + used.tv_nsec / 1e9;
}
