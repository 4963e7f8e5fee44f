// Prints the thread count the program chooses for the recognizer on this machine, within
// the processors this process may use (run it under taskset to ask for a smaller machine),
// from the load of the second before, as a job measures it since its conversion began.
#include "core/jobs/threadrule.h"
#include "platform/processorinfo.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main() {
    const ProcessorTimes mark = processorinfo::times();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const ProcessorFacts facts =
        threadrule::withLoadSince(processorinfo::current(), mark, processorinfo::times());
    std::printf("%d\n", threadrule::automatic(facts));
    std::fprintf(stderr, "usable processors %d, physical cores %d, busy %.2f, held %d\n",
                 facts.usableProcessors, facts.physicalCores, facts.busyProcessors,
                 facts.heldProcessors);
    return 0;
}
