#pragma once

#include "platform/processorinfo.h"

// How many threads the recognizer runs with.
namespace threadrule {

// Past this many threads the recognizer got no faster on any machine measured.
inline constexpr int kMostUseful = 12;
// Up to this many cores the recognizer takes all of them.
inline constexpr int kSmallMachineCores = 4;
// Other programs' load below this many processors counts as a quiet machine.
inline constexpr double kLeastBusy = 0.5;
// A processor other programs kept busy for at least this share of the time is theirs.
inline constexpr double kHeldShare = 0.85;

// The automatic choice, for a job that starts now. Processors other programs hold to
// themselves are left out, as if outside the affinity; on the cores that remain, all of them
// up to four, three quarters beyond that, at most kMostUseful; where the other load wanders
// over them, three quarters of the cores it leaves (at most that count), or on four cores or
// fewer all of them while the load leaves half a core; at least one. The usable
// processors stand in for the cores when the system does not report them.
int automatic(const ProcessorFacts& facts);

// Other programs' load on the usable processors between two readings.
struct ProcessorLoad {
    double busy = -1.0; // processors' worth; negative when it cannot be told
    int held = 0;       // processors they kept busy throughout (kHeldShare)
};

// The load between two readings, less this program's own time and that of its children (the
// converter), spread over the processors as their busy time is; unknown when the readings are
// unknown or too close together to say. Without per-processor times the whole share of the
// usable processors counts, and none as held.
ProcessorLoad loadBetween(const ProcessorTimes& earlier, const ProcessorTimes& later, int usable);

// Other programs' load averaged since the earlier reading where that can be told, else the
// moment's count: a moment catches a passing task as often as a steady load.
ProcessorFacts withLoadSince(ProcessorFacts facts, const ProcessorTimes& earlier,
                             const ProcessorTimes& now);

// The count for a job: the user's setting when it is positive (at most the usable processors),
// else the automatic choice.
int forJob(int setting, const ProcessorFacts& facts);

} // namespace threadrule
