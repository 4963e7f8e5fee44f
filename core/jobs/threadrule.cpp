#include "core/jobs/threadrule.h"

#include "core/settings/settingvalues.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace threadrule {

namespace {

int quietCount(int cores) {
    return std::min(cores <= kSmallMachineCores ? cores : cores - cores / 4, kMostUseful);
}

struct Span {
    double busy = 0.0;
    double all = 0.0;
};

Span spanOf(double busyBefore, double idleBefore, double busyAfter, double idleAfter) {
    const double busy = busyAfter - busyBefore;
    return {busy, busy + idleAfter - idleBefore};
}

} // namespace

int automatic(const ProcessorFacts& facts) {
    const int usable = std::max(1, facts.usableProcessors);
    const int cores = facts.physicalCores > 0 ? std::min(facts.physicalCores, usable) : usable;
    const int held = std::clamp(facts.heldProcessors, 0, usable);
    // A held processor is as good as gone; its core's siblings go with it.
    const int freeCores = held == 0 ? cores : std::max(1, cores * (usable - held) / usable);
    // The recognizer's threads meet at a spinning barrier many times a second, so each waits
    // for the slowest: a thread that has to share its core holds all of them up. A quarter of
    // a larger machine is left to the rest of the system.
    const int quiet = quietCount(freeCores);
    const double wandering = std::max(0.0, facts.busyProcessors - held);
    if (wandering < kLeastBusy)
        return std::max(1, quiet);
    const double room = freeCores - wandering;
    // On a small machine every thread shares its core with that load now and then whatever
    // the count, and more threads get more of the processors: all of them, unless the load
    // leaves less than half a core (on two cores with a busy loop wandering over both, two threads
    // were 1.38 times faster than one).
    if (freeCores <= kSmallMachineCores)
        return room >= 0.5 ? quiet : 1;
    // On a larger one, three quarters of the room the load leaves: the rest lets the system
    // keep every thread on a core of its own while that load moves (on eight cores with four
    // busy loops wandering over them, four threads were the fastest, two 1.35 and six 1.5
    // times slower; on fifteen with five, six to eight).
    const int shared = static_cast<int>(std::lround(room * 3.0 / 4.0));
    return std::max(1, std::min(quiet, shared));
}

ProcessorLoad loadBetween(const ProcessorTimes& earlier, const ProcessorTimes& later, int usable) {
    // Under a fifth of a second the system's tick counts say too little.
    constexpr double kShortestInterval = 0.2;
    if (!earlier.known || !later.known ||
        later.wallSeconds - earlier.wallSeconds < kShortestInterval)
        return {};
    const double own = std::max(0.0, later.ownSeconds - earlier.ownSeconds);
    // The processors both readings know, matched by number: the affinity may have changed.
    std::vector<Span> spans;
    for (const ProcessorTicks& after : later.processors)
        for (const ProcessorTicks& before : earlier.processors)
            if (before.processor == after.processor)
                spans.push_back(spanOf(before.busySeconds, before.idleSeconds, after.busySeconds,
                                       after.idleSeconds));
    if (spans.empty()) {
        const Span whole =
            spanOf(earlier.busySeconds, earlier.idleSeconds, later.busySeconds, later.idleSeconds);
        if (whole.all <= 0.0)
            return {};
        return {std::max(0.0, (whole.busy - own) / whole.all) * std::max(1, usable), 0};
    }
    double busyInAll = 0.0;
    for (const Span& span : spans)
        busyInAll += std::max(0.0, span.busy);
    ProcessorLoad load{0.0, 0};
    for (const Span& span : spans) {
        if (span.all <= 0.0)
            continue;
        const double ownShare = busyInAll > 0.0 ? own * std::max(0.0, span.busy) / busyInAll : 0.0;
        const double others = std::clamp((span.busy - ownShare) / span.all, 0.0, 1.0);
        // A held processor counts whole: the rest of the load is what wanders.
        const bool held = others >= kHeldShare;
        load.busy += held ? 1.0 : others;
        load.held += held ? 1 : 0;
    }
    return load;
}

ProcessorFacts withLoadSince(ProcessorFacts facts, const ProcessorTimes& earlier,
                             const ProcessorTimes& now) {
    if (const ProcessorLoad load = loadBetween(earlier, now, facts.usableProcessors);
        load.busy >= 0.0) {
        facts.busyProcessors = load.busy;
        facts.heldProcessors = load.held;
    }
    return facts;
}

int forJob(int setting, const ProcessorFacts& facts) {
    // More threads than processors only make the recognizer slower (or fail it, by the
    // thousand); the same clamp as the settings' warning.
    return setting > 0 ? settingvalues::clampedThreads(setting, facts.usableProcessors)
                       : automatic(facts);
}

} // namespace threadrule
