#include "platform/console.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace console {

bool isTerminal(std::FILE* stream) {
    return ::_isatty(::_fileno(stream)) != 0;
}

void ignoreBrokenPipe() {}

void readInputAsBytes() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
}

int closedOutputExitStatus() {
    // The figure a POSIX shell shows, so that scripts see the same on every system.
    return 141;
}

} // namespace console
