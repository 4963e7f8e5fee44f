#include "core/jobs/workershare.h"

#include "core/jobs/threadrule.h"

#include <algorithm>
#include <cmath>

namespace workershare {

Share forRun(const ProcessorFacts& facts, int threadSetting, int jobsSetting, qint64 workerBytes,
             qint64 physicalBytes) {
    const int budget = threadrule::automatic(facts);
    int workers = 1;
    if (jobsSetting > 0)
        workers = jobsSetting;
    else if (threadSetting <= 0)
        workers = std::max(1, static_cast<int>(std::lround(double(budget) / kThreadsPerWorker)));
    if (physicalBytes > 0 && workerBytes > 0)
        workers =
            static_cast<int>(std::clamp<qint64>(physicalBytes / 4 * 3 / workerBytes, 1, workers));
    if (workers == 1)
        return {1, 0};
    const int threads = threadSetting > 0 ? threadrule::forJob(threadSetting, facts)
                                          : std::max(1, budget / workers);
    return {workers, threads};
}

int piecesFor(double recordingSeconds, int workers, double leastPieceSeconds) {
    const double most = std::floor(recordingSeconds / leastPieceSeconds);
    return std::max(1, static_cast<int>(std::min<double>(workers, most)));
}

QString threadsEach(int threads) {
    return threads == 1 ? QStringLiteral("1 thread each")
                        : QStringLiteral("%1 threads each").arg(threads);
}

} // namespace workershare
