#include "platform/console.h"

#include <unistd.h>

namespace console {

bool isTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

} // namespace console
