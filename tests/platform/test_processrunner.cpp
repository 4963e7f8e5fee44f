/*
 * Starts real child processes through ProcessRunner and checks what it reports about output, exit
 * codes, crashes and failed starts. The usual child is a fake whisper program that follows the
 * script in FAKE_WHISPER_SCRIPT, so that value has to be set before start(). The runner reports
 * through signals: Recorder collects them together with the output, while QSignalSpy::wait() runs
 * the event loop until the awaited one arrives. Spies and recorders are therefore connected before
 * the child is started.
 */
#include "platform/childprocess.h"
#include "platform/processrunner.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// Collects what a runner reports, reading both pipes whenever it says there is data.
class Recorder final : public QObject {
    Q_OBJECT
public:
    // Keeps a reference, so the runner has to outlive the recorder. The tests ensure this by
    // declaring the runner first, as locals are destroyed in reverse order.
    explicit Recorder(ProcessRunner& runner)
        : m_runner(runner) {
        connect(&runner, &ProcessRunner::readyRead, this, &Recorder::drain);
        connect(&runner, &ProcessRunner::finished, this, [this] {
            // A count rather than a flag, so that a second finished() for the same child would be
            // noticed.
            ++finishedCount;
            // Everything the child wrote must be readable by now.
            drain(ProcessRunner::Channel::StandardOutput);
            drain(ProcessRunner::Channel::StandardError);
        });
        connect(&runner, &ProcessRunner::failedToStart, this,
                [this](const QString& message) { failures << message; });
    }
    Q_DISABLE_COPY_MOVE(Recorder)

    void drain(ProcessRunner::Channel channel) {
        QByteArray& target = channel == ProcessRunner::Channel::StandardOutput ? out : err;
        // One signal may stand for more data than one read returns, so this goes on in pieces of
        // at most 2048 bytes until the channel is empty.
        while (m_runner.bytesAvailable(channel) > 0)
            target += m_runner.read(channel, 2048);
    }

    // Raw bytes, not text: the output may contain zero bytes, and a piece may end in the middle of
    // a character.
    QByteArray out;
    QByteArray err;
    int finishedCount = 0;
    QStringList failures;

private:
    ProcessRunner& m_runner;
};

class TestProcessRunner final : public QObject {
    Q_OBJECT

private:
    // Runs the fake whisper with a script and waits for its end.
    static bool runScript(ProcessRunner& runner, const QString& script,
                          ProcessRunner::Pipes pipes = ProcessRunner::Pipes::Separate,
                          const QStringList& arguments = {}) {
        // Replaces the script of an earlier run, so one runner can be used for several children in
        // turn.
        runner.setEnvironmentValue(QStringLiteral("FAKE_WHISPER_SCRIPT"), script);
        // The spy exists before start(), so even a child that ends at once is not missed.
        QSignalSpy finished(&runner, &ProcessRunner::finished);
        runner.start(QStringLiteral(FAKE_WHISPER_PATH), arguments, pipes);
        // Gives false after 30 seconds, so a child that hangs fails the caller's check instead of
        // blocking the test run.
        return finished.wait(30000);
    }

private slots:
    void exitCodes_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("success") << QStringLiteral("exit 0") << 0;
        QTest::newRow("failure") << QStringLiteral("exit 1") << 1;
        QTest::newRow("halted by itself") << QStringLiteral("exit 2") << 2;
        // A POSIX exit status keeps only the low eight bits; Windows keeps all 32.
#ifdef Q_OS_WIN
        QTest::newRow("negative") << QStringLiteral("exit -1") << -1;
#else
        // -1 has all its bits set, and the low eight of them make 255.
        QTest::newRow("negative") << QStringLiteral("exit -1") << 255;
#endif
    }

    void exitCodes() {
        QFETCH(QString, script);
        QFETCH(int, exitCode);
        auto runner = createProcessRunner();
        Recorder recorder(*runner);
        QVERIFY(runScript(*runner, script));
        QVERIFY(!runner->isRunning());
        QCOMPARE(runner->exitCode(), exitCode);
#ifndef Q_OS_WIN
        // Not checked on Windows, where a crash shows only as a large exception code such as
        // 0xC0000005. That is negative as an int, so an ordinary exit with -1 can look like one.
        QVERIFY(!runner->crashed());
#endif
        QCOMPARE(recorder.finishedCount, 1);
        QVERIFY(recorder.failures.isEmpty());
    }

    void pipesAreKeptApart() {
        auto runner = createProcessRunner();
        Recorder recorder(*runner);
        // Real line feeds separate the script's commands. A doubled backslash reaches the child as
        // an escape, which it turns into the line feed, carriage return or zero byte expected
        // below.
        QVERIFY(runScript(*runner, QStringLiteral("stdout out1\\n\nstderr error: e1\\r\\n\n"
                                                  "stdout a\\0b\nstderr e2\nexit 0")));
        // The length is given because the literal alone would end at the zero byte: four bytes for
        // "out1", one line feed, then 'a', zero and 'b' make 8.
        QCOMPARE(recorder.out, QByteArray("out1\na\0b", 8));
        // The carriage return arrives too: line ends are not translated on the way.
        QCOMPARE(recorder.err, QByteArray("error: e1\r\ne2"));
    }

    void argumentsReachTheChildAsGiven() {
        QTemporaryDir dir;
        const QString argsFile = dir.filePath(QStringLiteral("args.txt"));
        // Values that quoting or splitting could damage: blanks with a comma, an empty argument,
        // double quotes and a non-ASCII letter.
        const QStringList arguments{QStringLiteral("--model"),
                                    QStringLiteral("/m/my model, v2.bin"), QString(),
                                    QStringLiteral("say \"hi\""), QStringLiteral("Città")};
        auto runner = createProcessRunner();
        runner->setEnvironmentValue(QStringLiteral("FAKE_WHISPER_ARGS_FILE"), argsFile);
        QVERIFY(
            runScript(*runner, QStringLiteral("exit 0"), ProcessRunner::Pipes::None, arguments));
        QFile recorded(argsFile);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        // The child records a heading and then one argument per line, so the empty argument has to
        // appear as an empty line. Had it been lost, the lines would no longer match.
        QCOMPARE(QString::fromUtf8(recorded.readAll()), QStringLiteral("--- whisper\n") +
                                                            arguments.join(QLatin1Char('\n')) +
                                                            QLatin1Char('\n'));
    }

    void withoutPipesNothingIsCaptured() {
        auto runner = createProcessRunner();
        Recorder recorder(*runner);
        QSignalSpy readyRead(runner.get(), &ProcessRunner::readyRead);
        QVERIFY(runScript(*runner, QStringLiteral("stdout lost\nstderr lost too\nexit 4"),
                          ProcessRunner::Pipes::None));
        QCOMPARE(runner->exitCode(), 4);
        // Without pipes the runner must not even announce data, while the exit code is still
        // reported.
        QCOMPARE(readyRead.count(), 0);
        QVERIFY(recorder.out.isEmpty());
        QVERIFY(recorder.err.isEmpty());
    }

    void standardInputIsClosed() {
        // The converter asks before overwriting; with nothing on its input it says no at once.
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("in.mp3"));
        const QString output = dir.filePath(QStringLiteral("out.wav"));
        // The output has to exist before the start, or the converter would have no reason to ask.
        for (const QString& name : {input, output}) {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto runner = createProcessRunner();
        Recorder recorder(*runner);
        QSignalSpy finished(runner.get(), &ProcessRunner::finished);
        runner->start(QStringLiteral(FAKE_FFMPEG_PATH),
                      {QStringLiteral("-i"), input, QStringLiteral("-ar"), QStringLiteral("16000"),
                       QStringLiteral("-ac"), QStringLiteral("2"), output},
                      ProcessRunner::Pipes::Separate);
        // If the input stayed open, the child would wait for an answer and this wait would run out
        // after 30 seconds.
        QVERIFY(finished.wait(30000));
        QCOMPARE(runner->exitCode(), 1);
        QVERIFY(recorder.err.contains("Not overwriting - exiting"));
    }

    void everythingIsReadableAtFinished() {
        auto runner = createProcessRunner();
        Recorder recorder(*runner);
        // This is 5242883 bytes, far more than a pipe holds, so the child can finish only if its
        // output is read while it runs. The odd size leaves a short piece at the end, which must
        // not be lost when finished() arrives.
        constexpr int bytes = 5 * 1024 * 1024 + 3;
        QVERIFY(
            runScript(*runner, QStringLiteral("flood %1 65536\nstderr done\nexit 0").arg(bytes)));
        QCOMPARE(recorder.out.size(), bytes);
        QVERIFY(recorder.out.startsWith("0123456789abc"));
        QCOMPARE(recorder.err, QByteArray("done"));
    }

    void terminateReportsTheAskedCode() {
        auto runner = createProcessRunner();
        Recorder recorder(*runner);
        runner->setEnvironmentValue(QStringLiteral("FAKE_WHISPER_SCRIPT"),
                                    QStringLiteral("stdout started\nsleep 60000\nexit 0"));
        QSignalSpy readyRead(runner.get(), &ProcessRunner::readyRead);
        QSignalSpy finished(runner.get(), &ProcessRunner::finished);
        runner->start(QStringLiteral(FAKE_WHISPER_PATH), {}, ProcessRunner::Pipes::Separate);
        // The first output proves that the child is up and working through its script, so
        // terminate() meets a running process and not one still starting.
        QVERIFY(readyRead.wait(30000));
        QVERIFY(runner->isRunning());
        runner->terminate(2);
        runner->terminate(3); // the first request decides
        QVERIFY(finished.wait(30000));
        // Left alone, the script would sleep for a minute and exit with 0. The 2 comes from
        // terminate(), and an end that was asked for does not count as a crash.
        QCOMPARE(runner->exitCode(), 2);
        QVERIFY(!runner->crashed());
        QCOMPARE(recorder.finishedCount, 1);
        QCOMPARE(recorder.out, QByteArray("started"));

        // Once it has ended, terminate() changes nothing.
        runner->terminate(7);
        QCOMPARE(runner->exitCode(), 2);

        // A new start forgets the code asked for the previous child.
        QVERIFY(runScript(*runner, QStringLiteral("exit 5")));
        QCOMPARE(runner->exitCode(), 5);
    }

    void childIgnoringTerminationIsKilled() {
#ifdef Q_OS_WIN
        QSKIP("Windows ends a child at once");
#else
        auto runner = createProcessRunner();
        // The child ignores the request to end before it prints "ready". If terminate() came
        // before that output, it could end the child in the ordinary way and the kill would go
        // untested.
        runner->setEnvironmentValue(
            QStringLiteral("FAKE_WHISPER_SCRIPT"),
            QStringLiteral("ignore-term\nstdout ready\nsleep 60000\nexit 0"));
        QSignalSpy readyRead(runner.get(), &ProcessRunner::readyRead);
        QSignalSpy finished(runner.get(), &ProcessRunner::finished);
        runner->start(QStringLiteral(FAKE_WHISPER_PATH), {}, ProcessRunner::Pipes::Separate);
        QVERIFY(readyRead.wait(30000));
        runner->terminate(2);
        // The child sleeps for 60 seconds and this wait lasts 30, so finished() in time shows that
        // the runner did not leave it at the ignored request.
        QVERIFY(finished.wait(30000));
        QCOMPARE(runner->exitCode(), 2);
        QVERIFY(!runner->crashed());
#endif
    }

    void crashIsReported_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("segfault") << QStringLiteral("crash") << int(SIGSEGV);
        QTest::newRow("illegal instruction") << QStringLiteral("illegal") << int(SIGILL);
        QTest::newRow("abort") << QStringLiteral("abort") << int(SIGABRT);
    }

    void crashIsReported() {
        QFETCH(QString, script);
        QFETCH(int, signalNumber);
        auto runner = createProcessRunner();
        Recorder recorder(*runner);
        QVERIFY(runScript(*runner, QStringLiteral("stdout before\n") + script));
        QVERIFY(runner->crashed());
        QCOMPARE(recorder.finishedCount, 1);
        // What the child wrote before it crashed is still delivered.
        QCOMPARE(recorder.out, QByteArray("before"));
#ifdef Q_OS_WIN
        Q_UNUSED(signalNumber)
        QVERIFY(runner->exitCode() != 0);
#else
        // After a crash the exit code is the number of the signal, so it has to be read together
        // with crashed(): an ordinary exit could carry the same number.
        QCOMPARE(runner->exitCode(), signalNumber);
#endif
        // The crash code tells a processor that lacks an instruction from other crashes.
        QCOMPARE(childprocess::diedOfIllegalInstruction(runner->exitCode()),
                 script == QStringLiteral("illegal"));
    }

    // A child that grows without end is stopped at the limit, as the recognizer is with a
    // damaged model; below it, it runs as before, and the limit holds for that runner only.
    void memoryLimitStopsAGrowingChild() {
#ifdef Q_OS_UNIX
        auto limited = createProcessRunner();
        // 64 << 20 is 67108864 bytes. The cast comes before the shift, so the calculation is done
        // in 64 bits.
        limited->setMemoryLimit(qint64(64) << 20);
        Recorder recorder(*limited);
        // The first allocation stays below the limit and the second goes beyond it. The text
        // printed between them shows that the child ran normally until then.
        QVERIFY(runScript(*limited,
                          QStringLiteral("allocate 16\nstdout half way\nallocate 256\nexit 0")));
        QVERIFY(limited->crashed());
        // The runner does not kill the child. The refused allocation throws std::bad_alloc, which
        // nothing catches, and the C++ runtime then aborts the program.
        QCOMPARE(limited->exitCode(), int(SIGABRT));
        QCOMPARE(recorder.out, QByteArray("half way"));
        QVERIFY(recorder.err.contains("std::bad_alloc"));

        // The first runner still exists here. A limit placed on the test process itself would be
        // inherited by this child and make its allocation fail as well.
        auto unlimited = createProcessRunner();
        QVERIFY(runScript(*unlimited, QStringLiteral("allocate 256\nexit 0")));
        QVERIFY(!unlimited->crashed());
        QCOMPARE(unlimited->exitCode(), 0);
#else
        QSKIP("the recognizer's memory is limited on POSIX systems only");
#endif
    }

    void missingProgramFailsToStart() {
        QTemporaryDir dir;
        // The folder is new and empty, so the program cannot exist. The blanks in its name must
        // appear unchanged in the message.
        const QString program = dir.filePath(QStringLiteral("no such tool"));
        auto runner = createProcessRunner();
        Recorder recorder(*runner);
        QSignalSpy failed(runner.get(), &ProcessRunner::failedToStart);
        runner->start(program, {QStringLiteral("-i")}, ProcessRunner::Pipes::Separate);
        // Reported from the event loop, never from inside start().
        QCOMPARE(failed.count(), 0);
        QVERIFY(failed.wait(30000));
        const QString message = failed.at(0).at(0).toString();
        QVERIFY2(message.startsWith(QStringLiteral("Failed to execute ") + program +
                                    QStringLiteral(" : ")),
                 qPrintable(message));
        // Something has to follow the colon. Only the length is compared, because the reason
        // itself is worded differently from system to system.
        QVERIFY(message.size() > (QStringLiteral("Failed to execute  : ") + program).size());
        QVERIFY(!runner->isRunning());
        // finished() never follows a failed start.
        QTest::qWait(200);
        // The 200 ms of event loop give a late finished() or a second failure report the chance to
        // arrive before the counts are checked.
        QCOMPARE(recorder.finishedCount, 0);
        QCOMPARE(failed.count(), 1);
    }

    void environmentAddsToTheInherited() {
        QTemporaryDir dir;
        const QString argsFile = dir.filePath(QStringLiteral("args.txt"));
        auto runner = createProcessRunner();
        runner->setEnvironmentValue(QStringLiteral("FAKE_WHISPER_SCRIPT"),
                                    QStringLiteral("exit 6"));
        // Set after the runner was made: the child still inherits it.
        qputenv("FAKE_ARGS_FILE", QFile::encodeName(argsFile));
        QSignalSpy finished(runner.get(), &ProcessRunner::finished);
        runner->start(QStringLiteral(FAKE_WHISPER_PATH), {}, ProcessRunner::Pipes::None);
        const bool ended = finished.wait(30000);
        // The variable belongs to the whole test process and would reach children started later,
        // so it is removed before a failing check can leave the slot. That is why the result of
        // the wait is stored first.
        qunsetenv("FAKE_ARGS_FILE");
        QVERIFY(ended);
        // The 6 shows that the value set on the runner arrived, and the file below that the
        // inherited one did: the child gets both together.
        QCOMPARE(runner->exitCode(), 6);
        QVERIFY(QFile::exists(argsFile));
    }
};

// The QCoreApplication created here provides the event loop that delivers the runner's signals
// during the waits.
QTEST_GUILESS_MAIN(TestProcessRunner)
#include "test_processrunner.moc"
