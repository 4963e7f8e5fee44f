#pragma once

#include <cstdio>

namespace console {

// True when the stream is a terminal (a console on Windows), not a file or a pipe.
bool isTerminal(std::FILE* stream);

// Lets a write to a closed pipe (varundo ... | head -1) fail with an error instead of ending
// the program by SIGPIPE, so that it can stop its children and clean up. POSIX systems only;
// Windows has no such signal.
void ignoreBrokenPipe();

// The exit status after the output was closed: 141 (128 + SIGPIPE), as a shell reports a
// program that SIGPIPE ended.
int closedOutputExitStatus();

} // namespace console
