#pragma once

#include <cstdio>

namespace console {

// True when the stream is a terminal (a console on Windows), not a file or a pipe.
bool isTerminal(std::FILE* stream);

} // namespace console
