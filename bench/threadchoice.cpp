// Prints the thread count the program chooses for the recognizer on this machine, within
// the processors this process may use (run it under taskset to ask for a smaller machine).
#include "core/jobs/threadrule.h"
#include "platform/processorinfo.h"

#include <cstdio>

int main() {
    const ProcessorFacts facts = processorinfo::current();
    std::printf("%d\n", threadrule::automatic(facts));
    std::fprintf(stderr, "usable processors %d, physical cores %d\n", facts.usableProcessors,
                 facts.physicalCores);
    return 0;
}
