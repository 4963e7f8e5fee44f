// The recognizer's thread count: the automatic rule on the machine sizes it was measured on
// and beyond, the user's setting over it, the processor facts it is fed with, and how many
// files a queue runs side by side with which share of the threads.
#include "core/jobs/threadrule.h"
#include "core/jobs/workershare.h"
#include "platform/processorinfo.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

class TestThreadRule final : public QObject {
    Q_OBJECT

private slots:
    void automaticChoice_data() {
        QTest::addColumn<int>("usable");
        QTest::addColumn<int>("cores");
        QTest::addColumn<double>("busy");
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("threads");
        QTest::newRow("one processor") << 1 << 1 << 0.0 << 0 << 1;
        QTest::newRow("two cores") << 2 << 2 << 0.0 << 0 << 2;
        QTest::newRow("four cores") << 4 << 4 << 0.0 << 0 << 4;
        QTest::newRow("two cores with SMT") << 4 << 2 << 0.0 << 0 << 2;
        QTest::newRow("six cores") << 6 << 6 << 0.0 << 0 << 5;
        QTest::newRow("eight cores") << 8 << 8 << 0.0 << 0 << 6;
        QTest::newRow("fifteen cores") << 15 << 15 << 0.0 << 0 << 12;
        QTest::newRow("64 cores, 128 processors") << 128 << 64 << 0.0 << 0 << 12;
        QTest::newRow("cores unknown: the processors") << 6 << 0 << 0.0 << 0 << 5;
        QTest::newRow("more cores than usable processors") << 2 << 8 << 0.0 << 0 << 2;
        QTest::newRow("no usable processor reported") << 0 << 0 << 0.0 << 0 << 1;
        QTest::newRow("fifteen cores, a little busy") << 15 << 15 << 0.4 << 0 << 12;
        QTest::newRow("fifteen cores, one wandering") << 15 << 15 << 1.0 << 0 << 11;
        QTest::newRow("fifteen cores, four wandering") << 15 << 15 << 4.0 << 0 << 8;
        QTest::newRow("fifteen cores, eight wandering") << 15 << 15 << 8.0 << 0 << 5;
        QTest::newRow("fifteen cores, all busy") << 15 << 15 << 15.0 << 0 << 1;
        QTest::newRow("fifteen cores, overloaded") << 15 << 15 << 40.0 << 0 << 1;
        QTest::newRow("two cores, one wandering") << 2 << 2 << 1.0 << 0 << 2;
        QTest::newRow("four cores, one wandering") << 4 << 4 << 1.2 << 0 << 4;
        QTest::newRow("two cores, almost full") << 2 << 2 << 1.6 << 0 << 1;
        QTest::newRow("64 cores, ten wandering") << 128 << 64 << 10.0 << 0 << 12;
        QTest::newRow("eight cores, three and a quarter wandering") << 8 << 8 << 3.24 << 0 << 4;
        // Load that stays on its processors leaves the others whole.
        QTest::newRow("eight cores, four held") << 8 << 8 << 4.0 << 4 << 4;
        QTest::newRow("eight cores, one held") << 8 << 8 << 1.0 << 1 << 6;
        QTest::newRow("two cores, one held") << 2 << 2 << 1.0 << 1 << 1;
        QTest::newRow("fifteen cores, four held, two wandering") << 15 << 15 << 6.0 << 4 << 7;
        QTest::newRow("eight processors of four cores, two held") << 8 << 4 << 2.0 << 2 << 3;
        QTest::newRow("all held") << 4 << 4 << 4.0 << 4 << 1;
    }

    void automaticChoice() {
        QFETCH(int, usable);
        QFETCH(int, cores);
        QFETCH(double, busy);
        QFETCH(int, held);
        QFETCH(int, threads);
        QCOMPARE(threadrule::automatic({usable, cores, busy, held}), threads);
    }

    void workersOfARun_data() {
        QTest::addColumn<int>("usable");
        QTest::addColumn<double>("busy");
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("threadSetting");
        QTest::addColumn<int>("jobsSetting");
        QTest::addColumn<qint64>("workerMiB");
        QTest::addColumn<qint64>("machineMiB");
        QTest::addColumn<int>("workers");
        QTest::addColumn<int>("threads");
        const qint64 big = 64 * 1024;
        // Automatic: a worker per three of the threads one job would get, rounded.
        QTest::newRow("two processors") << 2 << 0.0 << 0 << 0 << 0 << 1024ll << big << 1 << 0;
        QTest::newRow("four processors") << 4 << 0.0 << 0 << 0 << 0 << 1024ll << big << 1 << 0;
        QTest::newRow("eight processors") << 8 << 0.0 << 0 << 0 << 0 << 1024ll << big << 2 << 3;
        QTest::newRow("fifteen processors") << 15 << 0.0 << 0 << 0 << 0 << 1024ll << big << 4 << 3;
        QTest::newRow("64 processors: the thread cap")
            << 64 << 0.0 << 0 << 0 << 0 << 1024ll << big << 4 << 3;
        // The load as for one job: wandering load leaves fewer threads, held processors go.
        QTest::newRow("fifteen, four wandering")
            << 15 << 4.0 << 0 << 0 << 0 << 1024ll << big << 3 << 2;
        QTest::newRow("fifteen, eight wandering")
            << 15 << 8.0 << 0 << 0 << 0 << 1024ll << big << 2 << 2;
        QTest::newRow("fifteen, twelve wandering")
            << 15 << 12.0 << 0 << 0 << 0 << 1024ll << big << 1 << 0;
        QTest::newRow("fifteen, three held") << 15 << 3.0 << 3 << 0 << 0 << 1024ll << big << 3 << 3;
        QTest::newRow("eight, three held") << 8 << 3.0 << 3 << 0 << 0 << 1024ll << big << 1 << 0;
        // A fixed thread count keeps one worker, unless the files at once are fixed too.
        QTest::newRow("threads fixed") << 15 << 0.0 << 0 << 6 << 0 << 1024ll << big << 1 << 0;
        QTest::newRow("threads and jobs fixed")
            << 15 << 0.0 << 0 << 2 << 4 << 1024ll << big << 4 << 2;
        QTest::newRow("jobs fixed: the threads shared")
            << 15 << 0.0 << 0 << 0 << 2 << 1024ll << big << 2 << 6;
        QTest::newRow("more jobs than threads")
            << 2 << 0.0 << 0 << 0 << 4 << 1024ll << big << 4 << 1;
        QTest::newRow("one job: today's rule")
            << 15 << 0.0 << 0 << 0 << 1 << 1024ll << big << 1 << 0;
        // Memory: the workers' limits within three quarters of the machine's.
        QTest::newRow("memory for two") << 15 << 0.0 << 0 << 0 << 0 << 3072ll << 8192ll << 2 << 6;
        QTest::newRow("memory for less than one")
            << 15 << 0.0 << 0 << 0 << 0 << 5120ll << 4096ll << 1 << 0;
        QTest::newRow("memory caps fixed jobs")
            << 15 << 0.0 << 0 << 0 << 8 << 3072ll << 8192ll << 2 << 6;
        QTest::newRow("memory unknown") << 15 << 0.0 << 0 << 0 << 0 << 3072ll << 0ll << 4 << 3;
    }

    void workersOfARun() {
        QFETCH(int, usable);
        QFETCH(double, busy);
        QFETCH(int, held);
        QFETCH(int, threadSetting);
        QFETCH(int, jobsSetting);
        QFETCH(qint64, workerMiB);
        QFETCH(qint64, machineMiB);
        QFETCH(int, workers);
        QFETCH(int, threads);
        const qint64 mib = 1024 * 1024;
        const workershare::Share share =
            workershare::forRun({usable, usable, busy, held}, threadSetting, jobsSetting,
                                workerMiB * mib, machineMiB * mib);
        QCOMPARE(share.workers, workers);
        QCOMPARE(share.threads, threads);
    }

    void settingOverridesTheRule() {
        const ProcessorFacts facts{15, 15, 0.0, 0};
        QCOMPARE(threadrule::forJob(0, facts), threadrule::automatic(facts));
        QCOMPARE(threadrule::forJob(-3, facts), threadrule::automatic(facts));
        QCOMPARE(threadrule::forJob(3, facts), 3);
        // Never more than the processors the program may use: 99999 threads fail the recognizer.
        QCOMPARE(threadrule::forJob(15, facts), 15);
        QCOMPARE(threadrule::forJob(32, facts), 15);
        QCOMPARE(threadrule::forJob(99999, facts), 15);
    }

    // Readings 2 s apart of the whole usable share, without per-processor times (8 processors,
    // 16 processor-seconds in all).
    void loadOfTheWholeShare_data() {
        QTest::addColumn<double>("wall");
        QTest::addColumn<double>("busy");
        QTest::addColumn<double>("own");
        QTest::addColumn<int>("usable");
        QTest::addColumn<double>("expected");
        QTest::newRow("idle") << 2.0 << 0.0 << 0.0 << 8 << 0.0;
        QTest::newRow("two processors busy") << 2.0 << 4.0 << 0.0 << 8 << 2.0;
        QTest::newRow("the converter's own time left out") << 2.0 << 4.0 << 2.0 << 8 << 1.0;
        QTest::newRow("own time above the system's") << 2.0 << 1.0 << 1.5 << 8 << 0.0;
        QTest::newRow("half the machine busy, a quarter usable") << 2.0 << 8.0 << 0.0 << 2 << 1.0;
        QTest::newRow("too close together") << 0.1 << 0.8 << 0.0 << 8 << -1.0;
    }

    void loadOfTheWholeShare() {
        QFETCH(double, wall);
        QFETCH(double, busy);
        QFETCH(double, own);
        QFETCH(int, usable);
        QFETCH(double, expected);
        const ProcessorTimes earlier{true, 100.0, 50.0, 500.0, 3.0, {}};
        const double all = 8.0 * wall;
        const ProcessorTimes later{true, 100.0 + wall, 50.0 + busy, 500.0 + all - busy, 3.0 + own,
                                   {}};
        QCOMPARE(threadrule::loadBetween(earlier, later, usable).busy, expected);
        QCOMPARE(threadrule::loadBetween(earlier, later, usable).held, 0);
        QCOMPARE(threadrule::loadBetween(ProcessorTimes(), later, usable).busy, -1.0);
    }

    // Per-processor readings 2 s apart: each entry is the seconds a processor was busy, and
    // the program's own seconds are spread over the processors as their busy time is.
    void loadPerProcessor_data() {
        QTest::addColumn<QList<double>>("busy");
        QTest::addColumn<double>("own");
        QTest::addColumn<double>("expectedBusy");
        QTest::addColumn<int>("expectedHeld");
        QTest::newRow("quiet") << QList<double>{0, 0.02, 0, 0.04} << 0.0 << 0.03 << 0;
        QTest::newRow("two pinned loops") << QList<double>{2, 2, 0, 0} << 0.0 << 2.0 << 2;
        QTest::newRow("nearly pinned") << QList<double>{1.8, 0.1, 0.1, 0.1} << 0.0 << 1.15 << 1;
        QTest::newRow("wandering") << QList<double>{1, 1, 1, 1} << 0.0 << 2.0 << 0;
        QTest::newRow("pinned and wandering") << QList<double>{2, 1, 1, 0} << 0.0 << 2.0 << 1;
        QTest::newRow("our own converter on one processor")
            << QList<double>{2, 0, 0, 0} << 2.0 << 0.0 << 0;
        QTest::newRow("our own time spread") << QList<double>{2, 2, 2, 2} << 4.0 << 2.0 << 0;
    }

    void loadPerProcessor() {
        QFETCH(QList<double>, busy);
        QFETCH(double, own);
        QFETCH(double, expectedBusy);
        QFETCH(int, expectedHeld);
        ProcessorTimes earlier{true, 10.0, 0.0, 0.0, 1.0, {}};
        ProcessorTimes later{true, 12.0, 0.0, 0.0, 1.0 + own, {}};
        for (int processor = 0; processor < busy.size(); ++processor) {
            // Processors numbered 4 and up, as under taskset -c 4-7.
            earlier.processors.push_back({4 + processor, 100.0, 100.0});
            later.processors.push_back(
                {4 + processor, 100.0 + busy.at(processor), 100.0 + 2.0 - busy.at(processor)});
        }
        const threadrule::ProcessorLoad load = threadrule::loadBetween(earlier, later, 4);
        QVERIFY2(qAbs(load.busy - expectedBusy) < 1e-9, qPrintable(QString::number(load.busy)));
        QCOMPARE(load.held, expectedHeld);
    }

    // Only the processors both readings know count, whatever the whole-machine sums say.
    void processorsMatchedByNumber() {
        ProcessorTimes earlier{true, 10.0, 0.0, 0.0, 0.0, {{0, 0, 0}, {1, 0, 0}}};
        ProcessorTimes later{true, 12.0, 99.0, 0.0, 0.0, {{1, 2, 0}, {2, 2, 0}}};
        const threadrule::ProcessorLoad load = threadrule::loadBetween(earlier, later, 2);
        QCOMPARE(load.busy, 1.0);
        QCOMPARE(load.held, 1);
    }

    // The average since the mark stands for the load where it is known, else the moment's.
    void loadSinceTheMark() {
        const ProcessorTimes mark{true, 10.0, 0.0, 0.0, 0.0, {}};
        const ProcessorTimes now{true, 12.0, 15.0, 15.0, 0.0, {}}; // half of 15 processors
        const ProcessorFacts quietMoment{15, 15, 0.0, 0};
        QCOMPARE(threadrule::withLoadSince(quietMoment, mark, now).busyProcessors, 7.5);
        QCOMPARE(threadrule::automatic(threadrule::withLoadSince(quietMoment, mark, now)), 6);
        const ProcessorFacts busyMoment{15, 15, 9.0, 0};
        QCOMPARE(threadrule::withLoadSince(busyMoment, mark, now).busyProcessors, 7.5);
        QCOMPARE(threadrule::withLoadSince(busyMoment, ProcessorTimes(), now).busyProcessors, 9.0);
        const ProcessorTimes tooSoon{true, 10.1, 0.5, 1.0, 0.0, {}};
        QCOMPARE(threadrule::withLoadSince(busyMoment, mark, tooSoon).busyProcessors, 9.0);
    }

    // A child's processor time is the program's own once the child has ended, so the
    // converter running just before a transcription does not count as another program.
    void endedChildCountsAsOwnTime() {
        const ProcessorTimes before = processorinfo::times();
        if (!before.known)
            QSKIP("this system does not count its children's processor time");
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        QProcess child;
        child.start(python, {QStringLiteral("-c"),
                             QStringLiteral("import time\n"
                                            "while time.process_time() < 0.3: pass")});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        const ProcessorTimes after = processorinfo::times();
        QVERIFY2(after.ownSeconds - before.ownSeconds >= 0.25,
                 qPrintable(QString::number(after.ownSeconds - before.ownSeconds)));
        QVERIFY(after.busySeconds >= before.busySeconds);
        QVERIFY(after.wallSeconds > before.wallSeconds);
    }

    // The facts follow the process's affinity, which is what taskset and containers limit.
    void factsFollowTheAffinity() {
        const ProcessorFacts facts = processorinfo::current();
        QCOMPARE(facts.usableProcessors, qMax(1, QThread::idealThreadCount()));
        if (QFile::exists(QStringLiteral("/sys/devices/system/cpu/cpu0/topology"))) {
            QVERIFY(facts.physicalCores >= 1);
            QVERIFY(facts.physicalCores <= facts.usableProcessors);
        }
        QVERIFY(facts.busyProcessors >= 0.0);
    }

    // The readings hold the processors of the affinity and no other, so that load on the
    // rest of the machine takes nothing from the count.
    void timesCoverTheAffinityOnly() {
        const ProcessorTimes times = processorinfo::times();
        if (!times.known || times.processors.empty())
            QSKIP("this system does not report per-processor times");
        QCOMPARE(static_cast<int>(times.processors.size()), QThread::idealThreadCount());
        double busy = 0.0;
        for (const ProcessorTicks& processor : times.processors)
            busy += processor.busySeconds;
        QCOMPARE(times.busySeconds, busy);
    }
};

QTEST_GUILESS_MAIN(TestThreadRule)
#include "test_threadrule.moc"
