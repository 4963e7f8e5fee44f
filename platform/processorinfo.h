#pragma once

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
};

// Processor time since a fixed moment, summed over all processors, for the share of the
// machine other programs used between two readings.
struct ProcessorTimes {
    bool known = false;
    double wallSeconds = 0.0; // a monotonic clock
    double busySeconds = 0.0; // all programs
    double idleSeconds = 0.0;
    double ownSeconds = 0.0; // this process and the children it has waited for
};

namespace processorinfo {

// Asked afresh on every call: the affinity may change while the program runs.
ProcessorFacts current();

// Not known where the system does not count its children's time.
ProcessorTimes times();

} // namespace processorinfo
