// The program ended from outside during a conversion: SIGTERM, SIGINT and SIGHUP close it as
// the user's close does; after SIGKILL its child ends as well, and the next start removes
// what the killed instance left in the temporary folder, but never a running one's files.
#include "support/testfiles.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using testfiles::contentOf;
using testfiles::write;

namespace {

// Gone, or a zombie that nobody has reaped yet: either way it runs no more.
bool hasEnded(qint64 pid) {
    const QByteArray stat = contentOf(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return true;
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && stat.mid(close + 2, 1) == "Z";
}

} // namespace

class TestSignals : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    QStringList tempEntries() const {
        return QDir(path("temp")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The program in a folder of its own with the fake tools, its settings and temporary
    // folder apart; with a media file it starts converting it at once.
    void start(QProcess& program, const QString& mediaFile, const QByteArray& converterScript) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", path("config"));
        for (const char* name : {"TEMP", "TMP", "TMPDIR"})
            env.insert(name, path("temp"));
        env.insert("VARUNDO_READY_FILE", path("ready"));
        env.insert("FAKE_FFMPEG_SCRIPT", converterScript);
        QFile::remove(path("ready"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(path("app"));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(VARUNDO_PATH, mediaFile.isEmpty() ? QStringList() : QStringList{mediaFile});
        QVERIFY(program.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("ready")), 30000);
    }
    // 0 when the converter did not start.
    qint64 converterPid() {
        (void)QTest::qWaitFor([this] { return !contentOf(path("ffmpeg.pid")).isEmpty(); }, 30000);
        return contentOf(path("ffmpeg.pid")).toLongLong();
    }
    QByteArray waitingConverter() const {
        return "pid " + path("ffmpeg.pid").toUtf8() + "\nsleep 60000\nexit 0";
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QDir().mkpath(path("app/bin"));
        QDir().mkpath(path("temp"));
        QVERIFY(QFile::link(FAKE_FFMPEG_PATH, path("app/bin/ffmpeg")));
        QVERIFY(QFile::link(FAKE_WHISPER_PATH, path("app/bin/whisper")));
        write(path("app/models/ggml-base.bin"), "model");
        write(path("media/talk.mp3"), "media");
    }

    void closeRequestedBySignal_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void closeRequestedBySignal() {
        QFETCH(int, signalNumber);
        QProcess program;
        start(program, path("media/talk.mp3"), waitingConverter());
        const qint64 converter = converterPid();
        QVERIFY(converter > 0);
        QVERIFY(!tempEntries().isEmpty());

        QSignalSpy finished(&program, &QProcess::finished);
        QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
        QVERIFY(finished.wait(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(hasEnded(converter));
        // The close path ran: the settings are saved and the temporary files are gone.
        QVERIFY(contentOf(path("config/Varundo/Varundo.conf")).contains("[user settings]"));
        QCOMPARE(tempEntries(), QStringList());
    }

    void killedProgramLeavesNothingRunning() {
        // A reservation of a program that runs (this test) next to the killed one's.
        const QByteArray ownPid = QByteArray::number(qint64(::getpid()));
        write(path("temp/whsp00001.tmp"), ownPid);
        write(path("temp/whsp00001.tmp.out.wav"), "a running instance's WAV");

        QProcess program;
        start(program, path("media/talk.mp3"), waitingConverter());
        const qint64 converter = converterPid();
        QVERIFY(converter > 0);
        QVERIFY(tempEntries().contains("whsp00000.tmp"));
        write(path("temp/whsp00000.tmp.out.wav"), "the killed instance's WAV");
        QSignalSpy finished(&program, &QProcess::finished);
        program.kill();
        QVERIFY(finished.wait(30000));
        QTRY_VERIFY_WITH_TIMEOUT(hasEnded(converter), 10000);

        // Files without an owner's id are left alone too: nobody can tell whose they are.
        write(path("temp/whsp00002.tmp"), "");
        QProcess next;
        start(next, QString(), QByteArray());
        QCOMPARE(tempEntries(),
                 (QStringList{"whsp00001.tmp", "whsp00001.tmp.out.wav", "whsp00002.tmp"}));
        QSignalSpy nextFinished(&next, &QProcess::finished);
        next.terminate();
        QVERIFY(nextFinished.wait(30000));
        QCOMPARE(contentOf(path("temp/whsp00001.tmp")), ownPid);
    }
};

QTEST_GUILESS_MAIN(TestSignals)
#include "test_signals.moc"
