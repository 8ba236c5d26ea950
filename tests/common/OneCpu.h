// Keeps the calling thread, and every thread it starts, on one CPU while it
// lives, so that a new thread competes with its starter for that CPU.
#pragma once

#include <sched.h>

#include <algorithm>

namespace ktest {

class OneCpu {
public:
    OneCpu() {
        saved_ = sched_getaffinity(0, sizeof before_, &before_) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(std::max(sched_getcpu(), 0), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCpu() {
        if (saved_) sched_setaffinity(0, sizeof before_, &before_);
    }
    OneCpu(const OneCpu&) = delete;
    OneCpu& operator=(const OneCpu&) = delete;

private:
    cpu_set_t before_{};
    bool saved_ = false;
};

}  // namespace ktest
