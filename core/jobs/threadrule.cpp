#include "core/jobs/threadrule.h"

#include <algorithm>
#include <cmath>

namespace threadrule {

int automatic(const ProcessorFacts& facts) {
    const int usable = std::max(1, facts.usableProcessors);
    const int cores = facts.physicalCores > 0 ? std::min(facts.physicalCores, usable) : usable;
    // The recognizer's threads meet at a spinning barrier many times a second, so each waits
    // for the slowest: a thread that has to share its core holds all of them up. A quarter of
    // a larger machine is left to the rest of the system.
    const int quiet = std::min(cores <= 4 ? cores : cores - cores / 4, kMostUseful);
    const double busy = std::max(0.0, facts.busyProcessors);
    if (busy < kLeastBusy)
        return std::max(1, quiet);
    // Next to other programs, half of the cores they leave: the other half is the room the
    // system needs to keep every thread on a core of its own.
    const int shared = static_cast<int>(std::lround((cores - busy) / 2.0));
    return std::max(1, std::min(quiet, shared));
}

double busyBetween(const ProcessorTimes& earlier, const ProcessorTimes& later, int usable) {
    // Under a fifth of a second the system's tick counts say too little.
    constexpr double kShortestInterval = 0.2;
    if (!earlier.known || !later.known ||
        later.wallSeconds - earlier.wallSeconds < kShortestInterval)
        return -1.0;
    const double busy = later.busySeconds - earlier.busySeconds;
    const double all = busy + later.idleSeconds - earlier.idleSeconds;
    if (all <= 0.0)
        return -1.0;
    const double others = busy - (later.ownSeconds - earlier.ownSeconds);
    return std::max(0.0, others / all) * std::max(1, usable);
}

ProcessorFacts withLoadSince(ProcessorFacts facts, const ProcessorTimes& earlier,
                             const ProcessorTimes& now) {
    if (const double averaged = busyBetween(earlier, now, facts.usableProcessors); averaged >= 0.0)
        facts.busyProcessors = averaged;
    return facts;
}

int forJob(int setting, const ProcessorFacts& facts) {
    return setting > 0 ? setting : automatic(facts);
}

} // namespace threadrule
