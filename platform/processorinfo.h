#pragma once

// What the system says about the processors this process may run on.
struct ProcessorFacts {
    // Logical processors in the process's CPU affinity (taskset, cgroups, job objects).
    int usableProcessors = 1;
    // Physical cores among them, SMT siblings counted once; 0 when the system does not say.
    int physicalCores = 0;
    // How many of the usable processors other programs keep busy at this moment: the tasks
    // running or waiting to run, in proportion to the usable share of the machine; 0 when
    // the system does not say.
    double busyProcessors = 0.0;
};

namespace processorinfo {

// Asked afresh on every call: the affinity may change while the program runs.
ProcessorFacts current();

} // namespace processorinfo
