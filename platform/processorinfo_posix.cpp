#include "platform/processorinfo.h"

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>
#include <QThread>

#include <algorithm>

#include <sched.h>
#include <unistd.h>

namespace processorinfo {

namespace {

// The tasks that are running or waiting for a processor at this moment, from /proc/stat,
// less the one reading it. The load average would lag: right after a job it still counts
// that job's own threads, and the next job of a queue would then take too few.
double busyShare(int usable) {
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0.0;
    const QByteArray prefix("procs_running ");
    for (const QByteArray& line : stat.readAll().split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        const double others = line.mid(prefix.size()).trimmed().toDouble() - 1.0;
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        if (others <= 0.0 || online <= 0)
            return 0.0;
        // Runnable tasks spread over the whole machine; this process meets its share of them.
        return others * usable / static_cast<double>(std::max<long>(online, usable));
    }
    return 0.0;
}

} // namespace

ProcessorFacts current() {
    ProcessorFacts facts;
    // Qt counts the processors of the affinity mask.
    facts.usableProcessors = std::max(1, QThread::idealThreadCount());

    facts.busyProcessors = busyShare(facts.usableProcessors);

    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return facts;
    // Two logical processors of one core share one sibling list ("0,8" or "0-1").
    QSet<QByteArray> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        QFile siblings(
            QStringLiteral("/sys/devices/system/cpu/cpu%1/topology/thread_siblings_list").arg(cpu));
        if (!siblings.open(QIODevice::ReadOnly))
            return facts;
        cores.insert(siblings.readAll().trimmed());
    }
    facts.physicalCores = std::min(static_cast<int>(cores.size()), facts.usableProcessors);
    return facts;
}

} // namespace processorinfo
