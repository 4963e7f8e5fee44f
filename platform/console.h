#pragma once

#include <cstdio>

namespace console {

// True when the stream is a terminal (a console on Windows), not a file or a pipe.
bool isTerminal(std::FILE* stream);

// Lets a write to a closed pipe (varundo ... | head -1) fail with an error instead of ending
// the program by SIGPIPE, so that it can stop its children and clean up. POSIX systems only;
// Windows has no such signal.
void ignoreBrokenPipe();

// Standard input is read as bytes: Windows would otherwise read it as text and change line
// ends (a sound stream fed to a helper). Nothing elsewhere.
void readInputAsBytes();

// The exit status after the output was closed: 141 (128 + SIGPIPE), as a shell reports a
// program that SIGPIPE ended.
int closedOutputExitStatus();

} // namespace console
