#pragma once

// Start-up steps made visible: built with -DZAVU_START_TRACE=ON, each step prints the monotonic clock
// in milliseconds and its name on standard error ("zavu-start 12345.678 window set up"), so that a
// slower start can be traced to its step. Otherwise it costs nothing.

#ifdef ZAVU_START_TRACE
#include <cstdio>
#include <ctime>

inline void StartStep(const char *step)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "zavu-start %.3f %s\n", double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6, step);
}
#else
inline void StartStep(const char *) {}
#endif
