// varundo --add-subtitles without a display: the new file beside the video, the question
// about replacing as an option, ffmpeg's own reason for a failure, and Ctrl-C during a
// burn-in, which leaves no partial file.
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The default -1 means there was no usable exit code: run() gives it when the time is up and when
// the child did not exit normally. The tests expect 0 or 1, so neither case can pass for a result.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// The slots run in the order they are declared, and the later ones use the talk.mp4 and
// talk-it.srt that initTestCase() made. They share one media and one temp folder, so a partial
// file left by one test makes the next check of partials() fail too.
class TestAddSubtitlesCli : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    // Without the display variables and with a platform plugin that does not exist, a program that
    // tried to open a GUI would fail here even on a desktop machine. TEMP is the folder that
    // partials() lists, and the working directory is the one where initTestCase() links
    // bin/ffmpeg, so both must exist before a start.
    void setUp(QProcess& process) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "no-such-platform");
        env.insert("TEMP", path("temp"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(path("app"));
    }

    Result run(const QStringList& arguments) const {
        QProcess process;
        setUp(process);
        process.start(VARUNDO_PROGRAM, arguments);
        // After a timeout the child may still be running; the destructor of QProcess kills it on
        // return.
        if (!process.waitForFinished(120000))
            return {};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // The length is appended as one more filter option, so the source must already carry one:
    // color=c=blue:s=320x240:r=25 with 4 seconds becomes color=c=blue:s=320x240:r=25:d=4.
    static bool makeVideo(const QString& file, const QString& source, int seconds) {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                source + ":d=" + QString::number(seconds), "-c:v", "libx264",
                                "-preset", "ultrafast", "-pix_fmt", "yuv420p", file});
        return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
    }

    QStringList partials() const {
        return QDir(path("media")).entryList({"*.part*"}, QDir::Files) +
               QDir(path("temp")).entryList(QDir::Files);
    }

private slots:
    void initTestCase() {
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        QVERIFY2(!ffmpeg.isEmpty(), "ffmpeg is needed: scripts/setup installs it");
        for (const char* folder : {"app/bin", "media", "temp"})
            QVERIFY(QDir().mkpath(path(folder)));
        QVERIFY(QFile::link(ffmpeg, path("app/bin/ffmpeg")));
        QVERIFY(makeVideo(path("media/talk.mp4"), "color=c=blue:s=320x240:r=25", 4));
        testfiles::write(path("media/talk-it.srt"),
                         "1\n00:00:01,000 --> 00:00:02,000\nCiao a tutti\n\n");
    }

    void trackBesideTheVideo() {
        Result result = run({"--add-subtitles", path("media/talk-it.srt"), path("media/talk.mp4")});
        QCOMPARE(result.exitCode, 0);
        const QString output = path("media/talk-it-subtitled.mp4");
        QVERIFY2(result.out.contains("The subtitled video is ready: " + output),
                 qPrintable(result.out + result.err));
        QVERIFY(QFile::exists(output));
        QCOMPARE(partials(), QStringList());

        // An existing output is replaced only when asked.
        testfiles::write(output, "old");
        result =
            run({"--add-subtitles", "--burn", path("media/talk-it.srt"), path("media/talk.mp4")});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("exists already; --overwrite replaces it"),
                 qPrintable(result.err));
        // The refused run must leave these three bytes alone; the size check after the --overwrite
        // run then tells a real video from them.
        QCOMPARE(testfiles::readAll(output), QByteArray("old"));
        result = run({"--add-subtitles", "--burn", "--overwrite", path("media/talk-it.srt"),
                      path("media/talk.mp4")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(QFile(output).size() > 1000);
    }

    void failureSaysWhatFfmpegSaid() {
        testfiles::write(path("media/broken.mp4"), "not a video");
        const Result result = run({"--add-subtitles", path("media/talk-it.srt"),
                                   path("media/broken.mp4"), path("media/out.mp4")});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("ffmpeg could not make the subtitled video: ") &&
                     result.err.contains("Invalid data found"),
                 qPrintable(result.err));
        QVERIFY(!QFile::exists(path("media/out.mp4")));
        QCOMPARE(partials(), QStringList());
    }

    void interruptedBurnInLeavesNothing() {
        // 40 seconds at 25 frames a second are 1000 frames to encode, so the burn-in is still
        // going when the signal arrives.
        QVERIFY(makeVideo(path("media/busy.mp4"), "testsrc2=s=1280x720:r=25", 40));
        QProcess process;
        setUp(process);
        process.start(VARUNDO_PROGRAM, {"--add-subtitles", "--burn", path("media/talk-it.srt"),
                                        path("media/busy.mp4"), path("media/busy-out.mp4")});
        QVERIFY(process.waitForStarted());
        const QString partial = path("media/busy-out.part00000.tmp.mp4");
        // The size of a missing file is 0 as well, so this waits until ffmpeg has written
        // something. An earlier signal would not show that a partial file gets removed.
        QVERIFY(QTest::qWaitFor([&] { return QFile(partial).size() > 0; }, 60000));
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(60000));
        // 130 is 128 plus 2, the number of SIGINT, as a shell reports it.
        QCOMPARE(process.exitCode(), 130);
        QVERIFY(!QFile::exists(path("media/busy-out.mp4")));
        QCOMPARE(partials(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestAddSubtitlesCli)
#include "test_addsubtitles_cli.moc"
