#include "platform/console.h"

#include <csignal>
#include <unistd.h>

namespace console {

bool isTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

void ignoreBrokenPipe() {
    ::signal(SIGPIPE, SIG_IGN);
}

void readInputAsBytes() {}

int closedOutputExitStatus() {
    return 128 + SIGPIPE;
}

} // namespace console
