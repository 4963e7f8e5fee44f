#pragma once

#include "platform/processorinfo.h"

// How many threads the recognizer runs with.
namespace threadrule {

// Past this many threads the recognizer got no faster on any machine measured.
inline constexpr int kMostUseful = 12;

// The automatic choice, for a job that starts now: on a quiet machine all physical cores up
// to four, three quarters of them beyond that, at most kMostUseful; never more than the cores
// that other programs leave free at this moment, and at least one. The usable processors
// stand in for the cores when the system does not report them.
int automatic(const ProcessorFacts& facts);

// The count for a job: the user's setting when it is positive, else the automatic choice.
int forJob(int setting, const ProcessorFacts& facts);

} // namespace threadrule
