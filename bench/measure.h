#pragma once

#include <QtGlobal>

#include <vector>

// Clocks and counters of the running process, all from the kernel so that the driver, the
// programs it starts and the children they run read the same clocks.
namespace measure {

// CLOCK_MONOTONIC in nanoseconds: one clock for every process of the machine.
qint64 monotonicNs();
// CPU time used by every thread of this process, in nanoseconds.
qint64 processCpuNs();
// Voluntary context switches of this process so far: how often it went to sleep.
qint64 voluntarySwitches();
// From /proc/self/status: the peak and the current resident set, in KiB (0 if unknown).
qint64 peakResidentKb();
qint64 residentKb();

double milliseconds(qint64 ns);

// The median of the samples (the mean of the middle two for an even count); 0 when empty.
double median(std::vector<double> samples);
// The sample below which the given fraction of the samples lies (nearest rank).
double percentile(std::vector<double> samples, double fraction);
double maximum(const std::vector<double>& samples);

} // namespace measure
