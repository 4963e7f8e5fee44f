// Stands in for a tool and times it: runs the program named by BENCH_STOPWATCH_<NAME>
// (NAME: this file's own name in capitals, e.g. BENCH_STOPWATCH_WHISPER) with the same
// arguments and the same standard streams, waits for it, appends
//   <name> <start ns> <end ns>
// (monotonic clock, right before the spawn and right after the wait) to the file named by
// BENCH_STOPWATCH_FILE, and ends with its exit code. The job benchmark puts it in both paths,
// window and shell, and so learns how long each spent outside the tools.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

} // namespace

int main(int /*argc*/, char** argv) {
    std::string name = argv[0];
    name = name.substr(name.find_last_of('/') + 1);
    std::string variable = "BENCH_STOPWATCH_";
    for (const char c : name)
        variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const char* program = std::getenv(variable.c_str());
    if (!program) {
        std::fprintf(stderr, "stopwatch: %s is not set\n", variable.c_str());
        return 127;
    }
    argv[0] = const_cast<char*>(program);
    const long long start = monotonicNs();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        std::perror("stopwatch");
        return 127;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const long long end = monotonicNs();
    if (const char* log = std::getenv("BENCH_STOPWATCH_FILE")) {
        if (std::FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "%s %lld %lld\n", name.c_str(), start, end);
            std::fclose(file);
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
