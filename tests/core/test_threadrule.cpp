// The recognizer's thread count: the automatic rule on the machine sizes it was measured on
// and beyond, the user's setting over it, and the processor facts it is fed with.
#include "core/threadrule.h"
#include "platform/processorinfo.h"

#include <QFile>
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
        QTest::newRow("fifteen cores, five busy") << 15 << 15 << 5.0 << 10;
        QTest::newRow("fifteen cores, all busy") << 15 << 15 << 15.0 << 1;
        QTest::newRow("fifteen cores, overloaded") << 15 << 15 << 40.0 << 1;
        QTest::newRow("two cores, one busy") << 2 << 2 << 1.0 << 1;
        QTest::newRow("four cores, one busy") << 4 << 4 << 1.2 << 3;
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
