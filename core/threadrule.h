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

// The usable processors other programs kept busy between two readings, less this program's
// own time and that of its children (the converter); negative when the readings are unknown
// or too close together to say.
double busyBetween(const ProcessorTimes& earlier, const ProcessorTimes& later, int usable);

// The busier of the moment's view and the view since the earlier reading: a moment's count
// misses a program between two bursts, an average misses one that has just started.
ProcessorFacts withLoadSince(ProcessorFacts facts, const ProcessorTimes& earlier,
                             const ProcessorTimes& now);

// The count for a job: the user's setting when it is positive, else the automatic choice.
int forJob(int setting, const ProcessorFacts& facts);

} // namespace threadrule
