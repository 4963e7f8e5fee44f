// The recognizer's thread count: the automatic rule on the machine sizes it was measured on
// and beyond, the user's setting over it, and the processor facts it is fed with.
#include "core/jobs/threadrule.h"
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
        QTest::addColumn<int>("threads");
        QTest::newRow("one processor") << 1 << 1 << 0.0 << 1;
        QTest::newRow("two cores") << 2 << 2 << 0.0 << 2;
        QTest::newRow("four cores") << 4 << 4 << 0.0 << 4;
        QTest::newRow("two cores with SMT") << 4 << 2 << 0.0 << 2;
        QTest::newRow("six cores") << 6 << 6 << 0.0 << 5;
        QTest::newRow("eight cores") << 8 << 8 << 0.0 << 6;
        QTest::newRow("fifteen cores") << 15 << 15 << 0.0 << 12;
        QTest::newRow("64 cores, 128 processors") << 128 << 64 << 0.0 << 12;
        QTest::newRow("cores unknown: the processors") << 6 << 0 << 0.0 << 5;
        QTest::newRow("more cores than usable processors") << 2 << 8 << 0.0 << 2;
        QTest::newRow("no usable processor reported") << 0 << 0 << 0.0 << 1;
        QTest::newRow("fifteen cores, a little busy") << 15 << 15 << 0.4 << 12;
        QTest::newRow("fifteen cores, one busy") << 15 << 15 << 1.0 << 7;
        QTest::newRow("fifteen cores, four busy") << 15 << 15 << 4.0 << 6;
        QTest::newRow("fifteen cores, eight busy") << 15 << 15 << 8.0 << 4;
        QTest::newRow("fifteen cores, all busy") << 15 << 15 << 15.0 << 1;
        QTest::newRow("fifteen cores, overloaded") << 15 << 15 << 40.0 << 1;
        QTest::newRow("two cores, one busy") << 2 << 2 << 1.0 << 1;
        QTest::newRow("four cores, one busy") << 4 << 4 << 1.2 << 1;
        QTest::newRow("64 cores, ten busy") << 128 << 64 << 10.0 << 12;
    }

    void automaticChoice() {
        QFETCH(int, usable);
        QFETCH(int, cores);
        QFETCH(double, busy);
        QFETCH(int, threads);
        QCOMPARE(threadrule::automatic({usable, cores, busy}), threads);
    }

    void settingOverridesTheRule() {
        const ProcessorFacts facts{15, 15, 0.0};
        QCOMPARE(threadrule::forJob(0, facts), threadrule::automatic(facts));
        QCOMPARE(threadrule::forJob(-3, facts), threadrule::automatic(facts));
        QCOMPARE(threadrule::forJob(3, facts), 3);
        QCOMPARE(threadrule::forJob(32, facts), 32);
    }

    // Readings 2 s apart on a machine of 8 processors (16 processor-seconds in all).
    void busyBetweenReadings_data() {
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

    void busyBetweenReadings() {
        QFETCH(double, wall);
        QFETCH(double, busy);
        QFETCH(double, own);
        QFETCH(int, usable);
        QFETCH(double, expected);
        const ProcessorTimes earlier{true, 100.0, 50.0, 500.0, 3.0};
        const double all = 8.0 * wall;
        const ProcessorTimes later{true, 100.0 + wall, 50.0 + busy, 500.0 + all - busy, 3.0 + own};
        QCOMPARE(threadrule::busyBetween(earlier, later, usable), expected);
        QCOMPARE(threadrule::busyBetween(ProcessorTimes(), later, usable), -1.0);
    }

    // The average since the mark stands for the load where it is known, else the moment's.
    void loadSinceTheMark() {
        const ProcessorTimes mark{true, 10.0, 0.0, 0.0, 0.0};
        const ProcessorTimes now{true, 12.0, 15.0, 15.0, 0.0}; // half of 15 processors
        const ProcessorFacts quietMoment{15, 15, 0.0};
        QCOMPARE(threadrule::withLoadSince(quietMoment, mark, now).busyProcessors, 7.5);
        QCOMPARE(threadrule::automatic(threadrule::withLoadSince(quietMoment, mark, now)), 4);
        const ProcessorFacts busyMoment{15, 15, 9.0};
        QCOMPARE(threadrule::withLoadSince(busyMoment, mark, now).busyProcessors, 7.5);
        QCOMPARE(threadrule::withLoadSince(busyMoment, ProcessorTimes(), now).busyProcessors, 9.0);
        const ProcessorTimes tooSoon{true, 10.1, 0.5, 1.0, 0.0};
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
};

QTEST_GUILESS_MAIN(TestThreadRule)
#include "test_threadrule.moc"
