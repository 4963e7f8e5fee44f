#pragma once

#include "platform/processorinfo.h"

// How many threads the recognizer runs with.
namespace threadrule {

// Past this many threads the recognizer got no faster on any machine measured.
inline constexpr int kMostUseful = 12;
// Other programs' load below this many processors counts as a quiet machine.
inline constexpr double kLeastBusy = 0.5;

// The automatic choice, for a job that starts now. On a quiet machine all physical cores up
// to four, three quarters of them beyond that, at most kMostUseful; where other programs keep
// processors busy, half of the cores they leave (at most the quiet count); at least one. The
// usable processors stand in for the cores when the system does not report them.
int automatic(const ProcessorFacts& facts);

// The usable processors other programs kept busy between two readings, less this program's
// own time and that of its children (the converter); negative when the readings are unknown
// or too close together to say.
double busyBetween(const ProcessorTimes& earlier, const ProcessorTimes& later, int usable);

// Other programs' load averaged since the earlier reading where that can be told, else the
// moment's count: a moment catches a passing task as often as a steady load.
ProcessorFacts withLoadSince(ProcessorFacts facts, const ProcessorTimes& earlier,
                             const ProcessorTimes& now);

// The count for a job: the user's setting when it is positive, else the automatic choice.
int forJob(int setting, const ProcessorFacts& facts);

} // namespace threadrule
