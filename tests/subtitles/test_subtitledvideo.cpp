/*
 * Runs subtitled-video jobs with the real ffmpeg and with a scripted fake one, and judges them by
 * the files on disk as well as by the reported outcome. request() fills in a job's settings,
 * runJob() starts it and turns the event loop until it has finished, and the tests then read the
 * output back to compare stream checksums, cues or grey pixels. Tests that stop a job or overlap
 * two build the jobs themselves, because runJob() returns only after the end. All share one
 * folder, where leftovers() and partials() look for files a job should have removed, so each test
 * must clean up what it puts there.
 */
#include "core/jobs/subtitledvideojob.h"
#include "core/transcripts/transcriptdocument.h"
#include "fakerunner.h"
#include "scopedenv.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <utility>

using Outcome = SubtitledVideoResult::Outcome;
using subtitledvideo::Mode;

namespace {

// The ampersand and the Cyrillic line would show text that was escaped or wrongly encoded on the
// way. The times in burnIn() are chosen to fall inside and outside these two cues, so they have to
// change together.
const QByteArray kSrt = "1\n00:00:01,000 --> 00:00:02,500\nHello there & welcome\n\n"
                        "2\n00:00:03,000 --> 00:00:04,500\nДоброе утро\n\n";

// PlayResX and PlayResY equal the size of the test videos. track() picks the two Dialogue lines by
// their index, 11 and 12 counted from 0, so a line added above them shifts those numbers.
const QByteArray kAss =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n"
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,DejaVu Sans,28,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,"
    "100,0,0,1,2,0,2,10,10,10,1\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Hello there & welcome\n"
    "Dialogue: 0,0:00:03.00,0:00:04.50,Default,,0,0,0,,Доброе утро\n";

QString ffmpeg() {
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and collects its output. A run that takes over two minutes is killed
// and waited for, so that no child outlives the call, and comes back with exit code -1 and no
// output; a crash gives -1 too, but keeps what was printed.
Run tool(const QString& name, const QStringList& arguments) {
    QProcess process;
    process.start(QStandardPaths::findExecutable(name), arguments);
    Run run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// A video of a flat colour (which re-encodes to nearly the same pixels) or of a busy
// pattern, with a tone.
bool makeVideo(const QString& path, const QString& source, double seconds) {
    // Picture and tone get the same length, and -shortest ends the file with the shorter of them.
    // As the length is appended with a colon, the source must already have an option.
    const QString length = QString::number(seconds);
    return tool("ffmpeg", {"-v",
                           "error",
                           "-y",
                           "-f",
                           "lavfi",
                           "-i",
                           source + ":d=" + length,
                           "-f",
                           "lavfi",
                           "-i",
                           "sine=f=440:d=" + length,
                           "-c:v",
                           "libx264",
                           "-preset",
                           "ultrafast",
                           "-pix_fmt",
                           "yuv420p",
                           "-c:a",
                           "aac",
                           "-shortest",
                           path})
               .exitCode == 0;
}

// The MD5 of one kind of stream, copied out as it is stored.
QByteArray streamMd5(const QString& path, const QString& map) {
    // With -c copy the packets are hashed without being decoded, so equal sums for input and
    // output show that the stream was not re-encoded.
    return tool("ffmpeg", {"-v", "error", "-i", path, "-map", map, "-c", "copy", "-f", "md5", "-"})
        .out.trimmed();
}

// The frame at a time as grey levels.
QByteArray frameAt(const QString& path, double seconds) {
    // With -ss before -i ffmpeg seeks in the input instead of decoding everything up to that time.
    // Grey has one byte per pixel, so a 320x240 frame is 76800 bytes and can be indexed directly.
    return tool("ffmpeg", {"-v", "error", "-ss", QString::number(seconds), "-i", path, "-frames:v",
                           "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"})
        .out;
}

// How many pixels of two grey frames differ clearly (by more than a tenth of the range) in
// the rows from top to bottom (fractions of the height): re-encoding a flat colour changes
// none, a subtitle's letters change hundreds.
int changedPixels(const QByteArray& a, const QByteArray& b, int width, double top, double bottom) {
    // The height follows from the size of a: 76800 bytes at width 320 are 240 rows, and the range
    // 0.8 to 1.0 covers rows 192 to 239. The same index is used for b, which therefore must not be
    // smaller than a.
    const int height = int(a.size() / width);
    int changed = 0;
    for (int y = int(height * top); y < int(height * bottom); ++y)
        for (int x = 0; x < width; ++x) {
            const int i = y * width + x;
            // The casts to uchar matter where char is signed: a grey level of 200 would otherwise
            // read as -56 and distort the difference.
            changed += std::abs(int(uchar(a.at(i))) - int(uchar(b.at(i)))) > 25 ? 1 : 0;
        }
    return changed;
}

struct Cue {
    qint64 startMs;
    qint64 endMs;
    QString text;
    bool operator==(const Cue& other) const {
        return startMs == other.startMs && endMs == other.endMs && text == other.text;
    }
};

// Both sides of a comparison go through the same parser and keep only times and trimmed text, so
// cue numbers and spacing written differently by ffmpeg do not count as a change.
QList<Cue> cuesOf(const QByteArray& srt) {
    QList<Cue> cues;
    const TranscriptDocument document = TranscriptDocument::parse(TranscriptFileFormat::Srt, srt);
    for (const TranscriptEntry& e : document.entries())
        cues << Cue{e.startMs, e.endMs, e.text.trimmed()};
    return cues;
}

} // namespace

class TestSubtitledVideo : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_flatMp4;
    QString m_flatMkv;

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    // The handler is connected before start(), so a result reported from within start() is caught
    // as well. If no result comes within three minutes, a default-constructed one is returned.
    SubtitledVideoResult runJob(const SubtitledVideoRequest& request,
                                SubtitledVideoJob** started = nullptr) {
        SubtitledVideoJob job(request);
        QList<SubtitledVideoResult> results;
        connect(&job, &SubtitledVideoJob::finished, this,
                [&results](const SubtitledVideoResult& result) { results << result; });
        if (started)
            *started = &job;
        job.start();
        if (!QTest::qWaitFor([&results] { return !results.isEmpty(); }, 180000))
            return {};
        return results.first();
    }

    // The temporary directory is the one leftovers() expects to be empty afterwards. The real
    // ffmpeg is filled in here; tests that want the fake one replace ffmpegExe in the returned
    // request.
    SubtitledVideoRequest request(const QString& video, const QString& output, Mode mode,
                                  const QByteArray& subtitles = kSrt,
                                  const QString& extension = ".srt") const {
        SubtitledVideoRequest r;
        r.ffmpegExe = ffmpeg();
        r.videoPath = video;
        r.subtitles = subtitles;
        r.subtitleExtension = extension;
        r.outputPath = output;
        r.mode = mode;
        r.temporaryDirectory = path("temp");
        return r;
    }

    // Looks only for files that belong to this output, by the prefix the job code itself derives,
    // while leftovers() looks for those of any output and for the subtitles' copies in temp.
    QStringList partials(const QString& output) const {
        const subtitledvideo::PartialName partial = subtitledvideo::partialFor(output);
        return QDir(partial.folder).entryList({partial.prefix + "*"}, QDir::Files);
    }

    QStringList leftovers() const {
        QStringList left = QDir(path("temp")).entryList(QDir::Files);
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files))
            if (name.contains(".part"))
                left << name;
        return left;
    }

private slots:
    void initTestCase() {
        if (ffmpeg().isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
            QFAIL("ffmpeg and ffprobe are needed: scripts/setup installs them");
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(path("temp")));
        m_flatMp4 = path("talk.mp4");
        m_flatMkv = path("talk.mkv");
        // Six seconds reach past the end of the last cue at 4.5, which leaves burnIn() a frame at
        // 5.0 that must be unchanged.
        QVERIFY(makeVideo(m_flatMp4, "color=c=0x3050a0:s=320x240:r=25", 6));
        QVERIFY(makeVideo(m_flatMkv, "color=c=0x3050a0:s=320x240:r=25", 6));
    }

    void names() {
        // The folder and the extension come from the video, the base name from the subtitles.
        QCOMPARE(subtitledvideo::outputFor("/m/talk-it.srt", "/v/talk.mp4"),
                 QString("/v/talk-it-subtitled.mp4"));
        const subtitledvideo::PartialName partial =
            subtitledvideo::partialFor("/v/talk-it-subtitled.MKV");
        // The upper-case .MKV comes back as .mkv.
        QCOMPARE(QStringList({partial.folder, partial.prefix, partial.extension}),
                 QStringList({"/v", "talk-it-subtitled.part", ".mkv"}));
        // Quotes, colons, commas and brackets in a path cannot end the filter's value.
        QCOMPARE(subtitledvideo::filterValue("/t/it's:a,b[1].srt"),
                 QString("/t/it\\\\\\'s\\\\:a\\,b\\[1\\].srt"));
    }

    void progressFromFfmpegsOutput() {
        subtitledvideo::Progress progress;
        QVERIFY(!progress.percent());
        // Ten minutes are 600000 ms. The subtitle input logs a duration of N/A afterwards, which
        // must not wipe out the one already found.
        progress.feedLog("Input #0, mov,mp4, from 'talk.mp4':\n  Duration: 00:10:00.00, start: "
                         "0.000000, bitrate: 120 kb/s\nInput #1, srt\n  Duration: N/A\n");
        QCOMPARE(progress.durationMs(), std::optional<qint64>(600000));
        // 150000000 microseconds are 150 of 600 seconds, so 25 percent. The chunk ends in the
        // middle of a key, as a read from a pipe can; the rest arrives with the next call, and
        // only the joined line counts.
        progress.feedProgress("frame=10\nout_time_us=150000000\nout_ti");
        QCOMPARE(progress.percent(), std::optional<int>(25));
        // 10 seconds for the first quarter make 40 in all, so 30 remain.
        QCOMPARE(progress.remainingMs(10000), std::optional<qint64>(30000));
        progress.feedProgress("me_us=600000000\nprogress=end\n");
        QCOMPARE(progress.percent(), std::optional<int>(100));
        QVERIFY(progress.ended());
    }

    // A track, nothing re-encoded: ffprobe lists it with the container's codec, and the cues
    // come back out as they went in.
    void track_data() {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("codec");
        QTest::newRow("MP4 gets mov_text") << ".mp4"
                                           << ".srt"
                                           << "mov_text";
        QTest::newRow("MKV keeps SubRip") << ".mkv"
                                          << ".srt"
                                          << "subrip";
        QTest::newRow("MKV keeps ASS") << ".mkv"
                                       << ".ass"
                                       << "ass";
    }
    void track() {
        QFETCH(QString, container);
        QFETCH(QString, extension);
        QFETCH(QString, codec);
        const QString video = container == ".mp4" ? m_flatMp4 : m_flatMkv;
        // Both MKV rows write to the same name, so the last one also needs the job to replace an
        // output that exists.
        const QString output = path("talk-it-subtitled" + container);
        const SubtitledVideoResult result = runJob(
            request(video, output, Mode::Track, extension == ".ass" ? kAss : kSrt, extension));
        QVERIFY2(result.outcome == Outcome::Done, qPrintable(result.text()));
        QCOMPARE(result.outputPath, output);
        QCOMPARE(leftovers(), QStringList());
        // This prints one codec name per subtitle stream, so a second track would make the
        // comparison fail as well.
        const Run probe = tool("ffprobe", {"-v", "error", "-select_streams", "s", "-show_entries",
                                           "stream=codec_name", "-of", "csv=p=0", output});
        QCOMPARE(probe.out.trimmed(), codec.toUtf8());
        QCOMPARE(streamMd5(output, "0:v"), streamMd5(video, "0:v"));
        QCOMPARE(streamMd5(output, "0:a"), streamMd5(video, "0:a"));
        if (extension == ".ass") {
            // Only the Dialogue lines are compared, because ffmpeg may write the header sections
            // in its own way.
            const Run ass =
                tool("ffmpeg", {"-v", "error", "-i", output, "-map", "0:s:0", "-f", "ass", "-"});
            QByteArrayList dialogue;
            for (const QByteArray& line : ass.out.split('\n'))
                if (line.startsWith("Dialogue:"))
                    dialogue << line.trimmed();
            QCOMPARE(dialogue, QByteArrayList({kAss.split('\n').at(11), kAss.split('\n').at(12)}));
        } else {
            const Run srt =
                tool("ffmpeg", {"-v", "error", "-i", output, "-map", "0:s:0", "-f", "srt", "-"});
            QCOMPARE(cuesOf(srt.out), cuesOf(kSrt));
        }
    }

    // Burned in: at a cue's time the frame differs from the original's in the subtitle area
    // at the bottom and not above it; outside a cue it is the original frame (up to the
    // re-encoding). The audio is copied.
    void burnIn() {
        const QString output = path("burned-subtitled.mp4");
        const SubtitledVideoResult result = runJob(request(m_flatMp4, output, Mode::BurnIn));
        QVERIFY2(result.outcome == Outcome::Done, qPrintable(result.text()));
        QCOMPARE(leftovers(), QStringList());
        QCOMPARE(streamMd5(output, "0:a"), streamMd5(m_flatMp4, "0:a"));
        // 1.5 lies in the first cue (1.0 to 2.5) and 3.5 in the second (3.0 to 4.5).
        for (const double t : {1.5, 3.5}) {
            const QByteArray before = frameAt(m_flatMp4, t);
            const QByteArray after = frameAt(output, t);
            // Has to come before changedPixels(), which reads the second frame at every index of
            // the first; a failed extraction would give an empty frame.
            QCOMPARE(after.size(), 320 * 240);
            const int inArea = changedPixels(before, after, 320, 0.8, 1.0);
            QVERIFY2(inArea > 200, qPrintable(QString::number(inArea)));
            QCOMPARE(changedPixels(before, after, 320, 0.0, 0.8), 0);
        }
        // Before the first cue, in the gap between 2.5 and 3.0, and after the last one.
        for (const double t : {0.5, 2.75, 5.0}) {
            const int changed = changedPixels(frameAt(m_flatMp4, t), frameAt(output, t), 320, 0, 1);
            QVERIFY2(changed == 0, qPrintable(QString::number(changed)));
        }
    }

    // Stop during a burn-in: ffmpeg is ended, and neither the partial file nor an output nor
    // the subtitles' copy is left.
    void stopDuringBurnIn() {
        const QString busy = path("busy.mp4");
        QVERIFY(makeVideo(busy, "testsrc2=s=1280x720:r=25", 40));
        const QString output = path("busy-subtitled.mp4");
        SubtitledVideoJob job(request(busy, output, Mode::BurnIn));
        QList<SubtitledVideoResult> results;
        connect(&job, &SubtitledVideoJob::finished, this,
                [&results](const SubtitledVideoResult& result) { results << result; });
        bool partialSeen = false;
        connect(&job, &SubtitledVideoJob::progressChanged, this,
                [&](const SubtitledVideoProgress& progress) {
                    // Stopping waits for progress above 0, when ffmpeg is really encoding. Whether
                    // the partial file is there is noted just before stop(), as otherwise finding
                    // none at the end would prove nothing; once it was seen, later reports do not
                    // stop the job again.
                    if (progress.percent && *progress.percent > 0 && !partialSeen) {
                        partialSeen = !partials(output).isEmpty();
                        job.stop();
                    }
                });
        job.start();
        QVERIFY(QTest::qWaitFor([&results] { return !results.isEmpty(); }, 180000));
        QVERIFY(partialSeen);
        QCOMPARE(int(results.first().outcome), int(Outcome::Stopped));
        QVERIFY(!QFileInfo::exists(output));
        QCOMPARE(leftovers(), QStringList());
    }

    // Two runs for one output at once (the fake ffmpeg writes a WAV as long as it is told):
    // each writes a partial file of its own, so both end well and the one that ends later is
    // the output, whole; a run stopped meanwhile takes only its own partial file away.
    void twoRunsOnOneOutput_data() {
        QTest::addColumn<bool>("stopSecond");
        QTest::newRow("both end, the second later") << false;
        QTest::newRow("the second stopped") << true;
    }
    void twoRunsOnOneOutput() {
        QFETCH(bool, stopSecond);
        const QString output = path("shared-subtitled.mp4");
        QFile::remove(output);
        // The second run's script creates this marker after its outputs step, which tells the test
        // when that run can be stopped with its partial file in place.
        const QString secondWrote = path("temp/second-wrote");
        // The sleeps fix the order of the ends: 300 ms against 1200 ms when both finish. In the
        // other case the second would sleep for 30 seconds, longer than the 20 the test waits, so
        // it can end in time only through stop().
        const QByteArray scripts[] = {stopSecond ? "outputs;sleep 1500" : "outputs;sleep 300",
                                      "outputs;write \"" + secondWrote.toUtf8() + "\" x;sleep " +
                                          (stopSecond ? "30000" : "1200")};
        const QByteArray seconds[] = {"1", "3"};
        std::unique_ptr<SubtitledVideoJob> jobs[2];
        QList<std::pair<int, SubtitledVideoResult>> ended;
        for (int i = 0; i < 2; ++i) {
            SubtitledVideoRequest r = request(m_flatMp4, output, Mode::Track);
            r.ffmpegExe = FAKE_FFMPEG_PATH;
            jobs[i] = std::make_unique<SubtitledVideoJob>(r);
            connect(
                jobs[i].get(), &SubtitledVideoJob::finished, this,
                [&ended, i](const SubtitledVideoResult& result) { ended << std::pair(i, result); });
            // Both values change with each turn of the loop, and start() is called while they are
            // in scope, so each run gets its own script and length.
            const ScopedEnv script("FAKE_FFMPEG_SCRIPT", scripts[i]);
            const ScopedEnv length("FAKE_WAV_SECONDS", seconds[i]);
            jobs[i]->start();
        }
        if (stopSecond) {
            QVERIFY(QTest::qWaitFor([&] { return QFile::exists(secondWrote); }, 20000));
            jobs[1]->stop();
        }
        QVERIFY(QTest::qWaitFor([&ended] { return ended.size() == 2; }, 20000));
        // The marker lies in temp, where leftovers() would count it.
        QFile::remove(secondWrote);
        for (const auto& [job, result] : ended) {
            const Outcome expected = stopSecond && job == 1 ? Outcome::Stopped : Outcome::Done;
            QVERIFY2(result.outcome == expected,
                     qPrintable(QString::number(job) + ": " + result.text()));
        }
        // The list is in order of ending: a stopped second run ends ahead of the first, which
        // sleeps on; otherwise the second is last.
        QCOMPARE(ended.last().first, stopSecond ? 0 : 1);
        const qint64 wavSeconds = stopSecond ? 1 : 3;
        // The size tells whose file is the output: a 44-byte WAV header plus 176400 bytes a second
        // gives 529244 for the second run's 3 seconds and 176444 for the first run's one. A mixed
        // or cut file would match neither.
        QCOMPARE(QFileInfo(output).size(), 44 + wavSeconds * 44100 * 2 * 2);
        QCOMPARE(leftovers(), QStringList());
        QCOMPARE(partials(output), QStringList());
    }

    // A run that was killed left its partial file and reservation beside the output; the next
    // run for that output removes them, and a live run's are kept.
    void aKilledRunsPartialGoesWithTheNextRun() {
        const QString output = path("left-subtitled.mp4");
        const subtitledvideo::PartialName partial = subtitledvideo::partialFor(output);
        // A reservation is named like left-subtitled.part00000.tmp and holds the process id of its
        // owner; the partial video beside it has the same name with the extension .mp4 added.
        const QString dead = QDir(partial.folder).filePath(partial.prefix + "00000.tmp");
        const QString live = QDir(partial.folder).filePath(partial.prefix + "00001.tmp");
        // This number is above the highest process id Linux hands out, so no running process can
        // own the reservation. The test's own id below is certain to be alive.
        testfiles::write(dead, "999999999");
        testfiles::write(dead + partial.extension, "half a video");
        testfiles::write(live, QByteArray::number(QCoreApplication::applicationPid()));
        testfiles::write(live + partial.extension, "another run's video");
        SubtitledVideoRequest r = request(m_flatMp4, output, Mode::Track);
        r.ffmpegExe = FAKE_FFMPEG_PATH;
        const SubtitledVideoResult result = runJob(r);
        QVERIFY2(result.outcome == Outcome::Done, qPrintable(result.text()));
        QCOMPARE(partials(output), QStringList({partial.prefix + "00001.tmp",
                                                partial.prefix + "00001.tmp" + partial.extension}));
        // failures() runs next and expects leftovers() to find nothing in this folder.
        QFile::remove(live);
        QFile::remove(live + partial.extension);
    }

    // A failure says what ffmpeg said last; a container without subtitle tracks is refused
    // before ffmpeg starts.
    void failures() {
        testfiles::write(path("broken.mp4"), "not a video");
        SubtitledVideoResult result =
            runJob(request(path("broken.mp4"), path("broken-subtitled.mp4"), Mode::BurnIn));
        QCOMPARE(int(result.outcome), int(Outcome::Failed));
        QVERIFY2(result.errorLine.contains("Invalid data found"), qPrintable(result.errorLine));
        QVERIFY(result.text().startsWith("ffmpeg could not make the subtitled video: "));
        QVERIFY(!QFileInfo::exists(path("broken-subtitled.mp4")));
        QCOMPARE(leftovers(), QStringList());

        // The video itself is good here, so the refusal can come only from the output's extension.
        result = runJob(request(m_flatMp4, path("talk-subtitled.avi"), Mode::Track));
        QCOMPARE(int(result.outcome), int(Outcome::FailedToStart));
        QVERIFY2(result.errorLine.contains("AVI file takes no subtitle track"),
                 qPrintable(result.errorLine));
    }
};

QTEST_GUILESS_MAIN(TestSubtitledVideo)
#include "test_subtitledvideo.moc"
