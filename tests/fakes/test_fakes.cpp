/*
 * Starts the fake ffmpeg and whisper programs as child processes and compares their exit codes,
 * output streams and written files with fixed expectations. The tests go through run(), which
 * hands back what one child did as a Run, and they build their paths with file(). They share one
 * temporary directory, so a test must pick names that no other test creates, above all where a
 * file has to be missing. FAKE_FFMPEG_PATH and FAKE_WHISPER_PATH must be defined as string
 * literals when this is compiled.
 */
#include "support/testfiles.h"
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using testfiles::contentOf;
using testfiles::write;

// The fake tools stand in for ffmpeg and whisper in every other test, so what they promise
// to do is checked here once.
class TestFakes final : public QObject {
    Q_OBJECT

private:
    // The defaults describe a child that never finished. Since -1 is also a real exit code on
    // Windows, a test that expects it has to check status first.
    struct Run {
        int exitCode = -1;
        QProcess::ExitStatus status = QProcess::CrashExit;
        QByteArray out;
        QByteArray err;
    };

    QTemporaryDir m_dir;

    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Each environment entry has the form NAME=value and is added to the inherited environment.
    // The input is all the child ever gets on standard input; when empty, the child reads end of
    // file at once.
    static Run run(const QString& program, const QStringList& arguments,
                   const QStringList& environment = {}, const QByteArray& input = {}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : environment) {
            // Splitting at the first '=' keeps any later ones in the value.
            const int equals = entry.indexOf(QLatin1Char('='));
            env.insert(entry.left(equals), entry.mid(equals + 1));
        }
        process.setProcessEnvironment(env);
        // The spy has to be connected before the start. Its wait() runs the event loop, which also
        // sends the input and collects the output.
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(program, arguments);
        process.write(input);
        process.closeWriteChannel();
        Run result;
        // A program that cannot be started never emits finished, so it also uses up the 30 seconds
        // and returns the defaults. A child still running then is killed when process is
        // destroyed.
        if (!finished.wait(30000))
            return result;
        result.exitCode = process.exitCode();
        result.status = process.exitStatus();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // Paths are separate list items, so blanks and commas in them need no quoting. The rate and
    // channel count here are the ones the WAV header is checked against.
    QStringList ffmpegArguments(const QString& input, const QString& output) const {
        return {QStringLiteral("-i"),
                input,
                QStringLiteral("-ar"),
                QStringLiteral("16000"),
                QStringLiteral("-ac"),
                QStringLiteral("2"),
                output};
    }

private slots:
    // A failure here makes Qt Test skip all the test functions.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void ffmpegWritesTheWavAndRecordsItsArguments() {
        const QString input = file(QStringLiteral("talk, take 1.mp3"));
        const QString output = file(QStringLiteral("out one.wav"));
        const QString argsFile = file(QStringLiteral("ffmpeg-args.txt"));
        write(input, "ID3");
        const Run r = run(
            QStringLiteral(FAKE_FFMPEG_PATH), ffmpegArguments(input, output),
            {QStringLiteral("FAKE_WAV_SECONDS=1"), QStringLiteral("FAKE_ARGS_FILE=") + argsFile});
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 0);

        const QByteArray wav = contentOf(output);
        // One second is 16000 frames of 2 channels with 2 bytes each, 64000 bytes, plus a 44 byte
        // header: 64044. Checking the size first keeps the fixed offsets below inside the data.
        QCOMPARE(wav.size(), 44 + 16000 * 2 * 2);
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        // Header fields are little endian: format 1 (PCM) at 20, channels at 22, rate at 24, bits
        // per sample at 34 and data size at 40.
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 20), quint16(1));
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 22), quint16(2));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 24), quint32(16000));
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 34), quint16(16));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(16000 * 2 * 2));

        // The record has one argument per line below a heading. Skipping empty parts drops the
        // piece after the last line end, but would also hide an empty argument.
        const QStringList recorded =
            QString::fromUtf8(contentOf(argsFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(recorded,
                 QStringList{QStringLiteral("--- ffmpeg")} + ffmpegArguments(input, output));
    }

    // The order matters: the refused run must find and keep "old" before the accepted one replaces
    // it.
    void ffmpegFailures() {
        const QString input = file(QStringLiteral("in.mp3"));
        const QString output = file(QStringLiteral("existing.wav"));
        write(input, "ID3");
        write(output, "old");

        Run r = run(
            QStringLiteral(FAKE_FFMPEG_PATH),
            ffmpegArguments(file(QStringLiteral("missing.mp3")), file(QStringLiteral("x.wav"))));
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!QFile::exists(file(QStringLiteral("x.wav"))));

        // Like the real tool, it asks before overwriting; a closed input means no.
        r = run(QStringLiteral(FAKE_FFMPEG_PATH), ffmpegArguments(input, output));
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("File '" + output.toUtf8() + "' already exists. Overwrite? [y/N]"));
        QVERIFY(r.err.contains("Not overwriting - exiting"));
        QCOMPARE(contentOf(output), QByteArray("old"));

        r = run(QStringLiteral(FAKE_FFMPEG_PATH), ffmpegArguments(input, output), {}, "y\n");
        QCOMPARE(r.exitCode, 0);
        QVERIFY(contentOf(output).startsWith("RIFF"));
    }

    // The base name gets one extension per requested format, so no .vtt may appear. Stub contents
    // are enough for the model and the WAV.
    void whisperWritesTheRequestedTranscripts() {
        const QString model = file(QStringLiteral("ggml-tiny.bin"));
        const QString wav = file(QStringLiteral("whsp00000.tmp.out.wav"));
        const QString base = file(QStringLiteral("whsp00001.tmp"));
        write(model, "ggml");
        write(wav, "RIFF");
        const Run r = run(QStringLiteral(FAKE_WHISPER_PATH),
                          {QStringLiteral("--no-fallback"), QStringLiteral("--language"),
                           QStringLiteral("it"), QStringLiteral("--model"), model,
                           QStringLiteral("--output-file"), base, QStringLiteral("-osrt"),
                           QStringLiteral("-otxt"), wav});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains("[00:00:00.000 --> 00:00:01.000]   text 1\n"));
        QVERIFY(r.out.contains("[00:00:01.000 --> 00:00:02.000]   text 2\n"));
        QVERIFY(!r.err.contains("error:"));
        // SRT puts a comma before the milliseconds, where the console lines have a dot.
        QVERIFY(contentOf(base + QStringLiteral(".srt")).startsWith("1\n00:00:00,000 --> "));
        QCOMPARE(contentOf(base + QStringLiteral(".txt")), QByteArray(" text 1\n text 2\n"));
        QVERIFY(!QFile::exists(base + QStringLiteral(".vtt")));
    }

    // The WAV is missing in every row, so the rows also fix the precedence: a bad option (1) or a
    // missing model (3) is reported ahead of it (2). An empty errorLine means that no "error:" may
    // be printed.
    void whisperFailures_data() {
        QTest::addColumn<bool>("modelExists");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("errorLine");
        QTest::newRow("missing model")
            << false << QString() << 3
            << QByteArray("error: failed to initialize whisper context\n");
        QTest::newRow("missing wav") << true << QString() << 2 << QByteArray();
        QTest::newRow("unknown option") << true << QStringLiteral("--bogus") << 1
                                        << QByteArray("error: unknown argument: --bogus\n");
    }

    void whisperFailures() {
        QFETCH(bool, modelExists);
        QFETCH(QString, extra);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, errorLine);
        // The row name in the path keeps a model written for one row from being found by another.
        const QString model = file(QStringLiteral("model-%1.bin").arg(QTest::currentDataTag()));
        if (modelExists)
            write(model, "ggml");
        QStringList arguments{QStringLiteral("--model"), model, QStringLiteral("-otxt")};
        if (!extra.isEmpty())
            arguments << extra;
        arguments << file(QStringLiteral("no such.wav"));
        const Run r = run(QStringLiteral(FAKE_WHISPER_PATH), arguments);
        QCOMPARE(r.exitCode, exitCode);
        if (errorLine.isEmpty())
            QVERIFY(!r.err.contains("error:"));
        else
            QVERIFY(r.err.contains(errorLine));
        QVERIFY(r.out.isEmpty());
    }

    void scriptCommands() {
        const QString written = file(QStringLiteral("written by script.txt"));
        // Doubled backslashes reach the fake as escapes to decode, while a single \n ends a
        // command. Only one blank after a command name is a separator, so stderr keeps the second.
        // Nothing after exit may run.
        const QString script = QStringLiteral("stdout a\\0b\\x41\\r\\n\nstderr  two  blanks\\t\n"
                                              "write \"%1\" x\\ny\nsegments 2 0\nexit -1\n"
                                              "stdout never")
                                   .arg(written);
        const Run r = run(QStringLiteral(FAKE_WHISPER_PATH), {},
                          {QStringLiteral("FAKE_WHISPER_SCRIPT=") + script});
        QCOMPARE(r.status, QProcess::NormalExit);
#ifdef Q_OS_WIN
        QCOMPARE(r.exitCode, -1);
#else
        // POSIX keeps only the low eight bits of an exit code, so -1 arrives as 255.
        QCOMPARE(r.exitCode, 255);
#endif
        // The explicit length 6 is needed because the text contains a null byte, where the plain
        // constructor would stop.
        QCOMPARE(r.out, QByteArray("a\0bA\r\n", 6) + "[00:00:00.000 --> 00:00:01.000]   text 1\n"
                                                     "[00:00:01.000 --> 00:00:02.000]   text 2\n");
        QCOMPARE(r.err, QByteArray(" two  blanks\t"));
        QCOMPARE(contentOf(written), QByteArray("x\ny"));

        // Without a line end, ';' separates the commands.
        const Run s = run(QStringLiteral(FAKE_FFMPEG_PATH), {},
                          {QStringLiteral("FAKE_FFMPEG_SCRIPT=stdout x;exit 7")});
        QCOMPARE(s.out, QByteArray("x"));
        QCOMPARE(s.exitCode, 7);
    }
};

// Provides the event loop that run() waits in, without needing a display.
QTEST_GUILESS_MAIN(TestFakes)
#include "test_fakes.moc"
