#include "platform/processorinfo.h"

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>
#include <QThread>

#include <algorithm>
#include <chrono>

#include <sched.h>
#include <sys/resource.h>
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

double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double ownProcessorSeconds() {
    double own = 0.0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        if (getrusage(who, &usage) == 0)
            own += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    return own;
}

// The processors this process may run on; empty when the system does not say.
QSet<int> affinityProcessors() {
    QSet<int> processors;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            processors.insert(cpu);
    return processors;
}

} // namespace

ProcessorTimes times() {
    ProcessorTimes times;
    QFile stat(QStringLiteral("/proc/stat"));
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!stat.open(QIODevice::ReadOnly) || ticksPerSecond <= 0)
        return times;
    const QSet<int> usable = affinityProcessors();
    const double perTick = 1.0 / static_cast<double>(ticksPerSecond);
    double machineBusy = 0.0;
    double machineIdle = 0.0;
    for (const QByteArray& line : stat.readAll().split('\n')) {
        if (!line.startsWith("cpu"))
            break; // the processor lines come first
        // "cpuN user nice system idle iowait irq softirq steal guest guest_nice", in ticks;
        // the guests are part of user and nice already, and a host's steal is time this
        // processor could not give.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 9)
            continue;
        const auto ticks = [&fields](int index) {
            return fields.at(index).toDouble();
        };
        const double busy =
            (ticks(1) + ticks(2) + ticks(3) + ticks(6) + ticks(7) + ticks(8)) * perTick;
        const double idle = (ticks(4) + ticks(5)) * perTick;
        if (fields.first() == "cpu") {
            machineBusy = busy;
            machineIdle = idle;
            continue;
        }
        bool numbered = false;
        const int processor = fields.first().mid(3).toInt(&numbered);
        if (numbered && usable.contains(processor))
            times.processors.push_back({processor, busy, idle});
    }
    times.known = true;
    times.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (times.processors.empty()) {
        times.busySeconds = machineBusy;
        times.idleSeconds = machineIdle;
    } else {
        for (const ProcessorTicks& processor : times.processors) {
            times.busySeconds += processor.busySeconds;
            times.idleSeconds += processor.idleSeconds;
        }
    }
    times.ownSeconds = ownProcessorSeconds();
    return times;
}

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
