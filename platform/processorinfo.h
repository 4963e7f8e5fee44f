#pragma once

#include <vector>

// What the system says about the processors this process may run on.
struct ProcessorFacts {
    // Logical processors in the process's CPU affinity (taskset, cgroups, job objects).
    int usableProcessors = 1;
    // Physical cores among them, SMT siblings counted once; 0 when the system does not say.
    int physicalCores = 0;
    // How many of the usable processors other programs keep busy: the tasks running or
    // waiting to run at this moment, in proportion to the usable share of the machine; 0 when
    // the system does not say.
    double busyProcessors = 0.0;
    // Of those, the usable processors that other programs keep to themselves throughout (a
    // busy loop pinned to a processor); the rest of the load wanders over all of them.
    int heldProcessors = 0;
};

// Processor time of one usable processor since a fixed moment.
struct ProcessorTicks {
    int processor = 0; // its number in the affinity mask
    double busySeconds = 0.0;
    double idleSeconds = 0.0;
};

// Processor time since a fixed moment, summed over the processors this process may use, for
// the share of them other programs used between two readings. Processors outside the affinity
// are left out: their load takes nothing from this process.
struct ProcessorTimes {
    bool known = false;
    double wallSeconds = 0.0; // a monotonic clock
    double busySeconds = 0.0; // all programs
    double idleSeconds = 0.0;
    double ownSeconds = 0.0; // this process and the children it has waited for
    // Each usable processor's share of busySeconds and idleSeconds; empty where the system
    // does not say.
    std::vector<ProcessorTicks> processors;
};

namespace processorinfo {

// Asked afresh on every call: the affinity may change while the program runs.
ProcessorFacts current();

// Not known where the system does not count its children's time.
ProcessorTimes times();

} // namespace processorinfo
