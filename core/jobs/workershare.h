#pragma once

#include "platform/processorinfo.h"

#include <QString>
#include <QtGlobal>

// How many recognizers a queue runs side by side, and the threads of each.
namespace workershare {

// Up to about this many threads one recognizer uses its cores well: its threads meet at a
// barrier many times a second, so beyond it another process on other audio gains more than
// more threads in the first one (on 15 quiet cores, ten minutes of speech took 33 s in three
// pieces of four threads each, 29 s in four of three, against 47 s in one piece of twelve).
inline constexpr int kThreadsPerWorker = 3;

// A piece of a recording split for workers side by side lasts at least this long: the
// recognizer loses the preceding text at each cut, and loads its model once per piece.
inline constexpr double kLeastPieceSeconds = 150;

struct Share {
    int workers = 1;
    // Each worker's thread count; 0: each job applies the automatic rule at its own start,
    // as a queue of one worker does.
    int threads = 0;
};

// The share for a run. threadSetting and jobsSetting are the user's (0: automatic). The cores
// and the load of facts give the threads the machine has for the run now (the automatic count
// of one job); automatically, one worker per kThreadsPerWorker of them, rounded, and a fixed
// thread count keeps one worker. Never more workers than the memory limit of each
// (workerBytes) allows within three quarters of the machine's memory (physicalBytes; 0 when
// unknown). Several workers share the threads evenly; one worker keeps today's rule.
Share forRun(const ProcessorFacts& facts, int threadSetting, int jobsSetting, qint64 workerBytes,
             qint64 physicalBytes);

// How many pieces a recording of these seconds is cut into for this many workers: as many as
// workers, each of at least leastPieceSeconds; 1 keeps it whole.
int piecesFor(double recordingSeconds, int workers, double leastPieceSeconds = kLeastPieceSeconds);

// "3 threads each", "1 thread each": how the log names each worker's share.
QString threadsEach(int threads);

} // namespace workershare
