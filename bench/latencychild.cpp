// A recognizer that prints, instead of segments, the moment it prints each line: "tick NS"
// with the monotonic clock in nanoseconds, BENCH_LINES times (default 10) at uneven gaps
// around BENCH_GAP_MS (default 40), then "exit-at NS" right before it exits with code 0.
// Its arguments are ignored.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <unistd.h>

namespace {

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long environmentNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text ? std::strtol(text, nullptr, 10) : fallback;
}

void say(const char* word) {
    const std::string line = std::string(word) + ' ' + std::to_string(monotonicNs()) + '\n';
    // One write per line: it reaches the pipe whole, and nothing waits in a buffer.
    if (write(STDOUT_FILENO, line.data(), line.size()) < 0)
        std::_Exit(1);
}

} // namespace

int main() {
    const long lines = environmentNumber("BENCH_LINES", 10);
    const long gapMs = environmentNumber("BENCH_GAP_MS", 40);
    for (long i = 0; i < lines; ++i) {
        // Uneven gaps, so that no line keeps landing at the same phase of a timer.
        const long sleepMs = gapMs / 2 + (i * 37) % (gapMs + 1);
        timespec pause{sleepMs / 1000, (sleepMs % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
        say("tick");
    }
    say("exit-at");
    std::_Exit(0);
}
