#include "core/threadrule.h"

#include <algorithm>
#include <cmath>

namespace threadrule {

int automatic(const ProcessorFacts& facts) {
    const int usable = std::max(1, facts.usableProcessors);
    const int cores = facts.physicalCores > 0 ? std::min(facts.physicalCores, usable) : usable;
    // The recognizer's threads meet at a spinning barrier many times a second, so each waits
    // for the slowest: a thread that has to share its core holds all of them up. A quarter of
    // a larger machine is left to the rest of the system, and a core that another program
    // keeps busy takes one thread off.
    const int quiet = std::min(cores <= 4 ? cores : cores - cores / 4, kMostUseful);
    const int busy = static_cast<int>(std::lround(std::max(0.0, facts.busyProcessors)));
    return std::max(1, std::min(quiet, cores - busy));
}

int forJob(int setting, const ProcessorFacts& facts) {
    return setting > 0 ? setting : automatic(facts);
}

} // namespace threadrule
