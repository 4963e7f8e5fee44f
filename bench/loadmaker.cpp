// Other programs' load for the thread-count benchmarks: busy threads that either stay each on
// a processor of its own (held load) or hop between the given processors every few
// milliseconds (wandering load, as many short compiler runs make). Runs until it is killed.
// Usage: bench-load --held|--wandering COUNT PROCESSOR...
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

void pinTo(int processor) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    sched_setaffinity(0, sizeof set, &set);
}

void spinFor(std::chrono::milliseconds span) {
    static std::atomic<unsigned> sink{0};
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end)
        sink.fetch_add(1, std::memory_order_relaxed);
}

[[noreturn]] void held(int processor) {
    pinTo(processor);
    for (;;)
        spinFor(std::chrono::milliseconds(1000));
}

[[noreturn]] void wandering(std::vector<int> processors, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, processors.size() - 1);
    for (;;) {
        pinTo(processors[pick(random)]);
        spinFor(std::chrono::milliseconds(20));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || (std::strcmp(argv[1], "--held") != 0 && std::strcmp(argv[1], "--wandering") != 0)) {
        std::fprintf(stderr, "usage: bench-load --held|--wandering COUNT PROCESSOR...\n");
        return 2;
    }
    const bool wanders = std::strcmp(argv[1], "--wandering") == 0;
    const int count = std::atoi(argv[2]);
    std::vector<int> processors;
    for (int i = 3; i < argc; ++i)
        processors.push_back(std::atoi(argv[i]));
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        if (wanders)
            threads.emplace_back(wandering, processors, 1000u + unsigned(i));
        else
            threads.emplace_back(held, processors[std::size_t(i) % processors.size()]);
    }
    for (std::thread& thread : threads)
        thread.join();
    return 0;
}
