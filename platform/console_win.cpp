#include "platform/console.h"

#include <io.h>

namespace console {

bool isTerminal(std::FILE* stream) {
    return ::_isatty(::_fileno(stream)) != 0;
}

} // namespace console
