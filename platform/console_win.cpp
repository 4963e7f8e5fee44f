#include "platform/console.h"

#include <io.h>

namespace console {

bool isTerminal(std::FILE* stream) {
    return ::_isatty(::_fileno(stream)) != 0;
}

void ignoreBrokenPipe() {}

int closedOutputExitStatus() {
    // The figure a POSIX shell shows, so that scripts see the same on every system.
    return 141;
}

} // namespace console
