// Twenty hours of a mostly silent recording, with the real ffmpeg and the real whisper-cli:
// its two-channel WAV would pass the 4 GiB a WAV can describe, so it is converted to one
// channel, and the recognizer reads all of it under its memory limit. The tiny test model
// needs the better part of an hour for twenty hours, so the test starts the recognizer where
// a journal says an earlier run stopped, a minute and a half before the end: the recognizer still reads
// the whole WAV and computes the spectrogram of all twenty hours, and the transcripts join
// the journal's 4,796 segments with those of the last minute.
#include "core/jobs/transcriptjournal.h"
#include "core/jobs/wavinfo.h"
#include "core/pipeline/resumeoffer.h"
#include "scopedenv.h"
#include "windowfixture.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int kJobTimeoutMs = 1500000;
constexpr qint64 kHoursMs = 20 * 3600 * 1000LL;

} // namespace

class TestEndToEndHours : public QObject, protected WindowFixture {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<ScopedEnv> m_temp;

    // The recognizer takes about 11.5 GB for twenty hours; on a machine with less to spare
    // the kernel would end it, or another program.
    static qint64 availableMemory() {
        QFile meminfo("/proc/meminfo");
        if (!meminfo.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : meminfo.readAll().split('\n'))
            if (line.startsWith("MemAvailable:"))
                return line.mid(13).trimmed().split(' ').first().toLongLong() * 1024;
        return 0;
    }

private slots:
    void twentyHours() {
        if (availableMemory() < 14LL * 1024 * 1024 * 1024)
            QSKIP("needs 14 GB of free memory");
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(m_work->isValid());
        const QString tempDir = m_work->path() + "/temp";
        QVERIFY(QDir().mkpath(tempDir));
        m_temp = std::make_unique<ScopedEnv>("TEMP", QFile::encodeName(tempDir));
        // Twenty hours of silence at 8 kHz as FLAC: 14 MB, made in seconds.
        const QString media = m_work->path() + "/hearing.flac";
        QCOMPARE(QProcess::execute(E2E_FFMPEG, {"-nostdin", "-hide_banner", "-loglevel", "error",
                                                "-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono",
                                                "-t", "72000", "-c:a", "flac", media}),
                 0);

        setUp(false);
        m_folder->addTool("whisper", "bin", E2E_WHISPER_CLI);
        m_folder->addTool("ffmpeg", "bin", E2E_FFMPEG);
        m_folder->addTool("ggml-base.bin", "models", E2E_MODEL_MULTILINGUAL);
        // The recognizer's own subtitles: what is compared is how the parts join.
        QVERIFY(start(QByteArray("[user settings]\nsubtitle rules=0\n"), true));

        // The earlier run came to 19:58:32: the test model's two segments every 30 s.
        QList<PrintedSegment> earlier;
        for (qint64 window = 0; window < kHoursMs - 60000; window += 30000) {
            earlier.append({window, window + 1000, " Tiny test model."});
            earlier.append({window + 1500, window + 2500, " Meaningless text."});
        }
        JournalHeader header = resumeoffers::headerFor(
            media, m_folder->path("models/ggml-base.bin"), "it", ".srt .vtt .txt", false, false);
        header.durationMs = kHoursMs; // as the earlier run's job recorded it
        TranscriptJournal journal;
        QVERIFY(journal.create(TranscriptJournal::pathFor(media, tempDir), header, earlier));
        journal.close();

        QElapsedTimer timer;
        timer.start();
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        m_dialogs.nextOpenFile(media);
        m_dialogs.nextChoice(0); // Resume
        form()->ButtonLoad->click();
        QVERIFY(ended.wait(kJobTimeoutMs));
        const qint64 conversionMs = timer.elapsed();
        QVERIFY2(log().contains(conversiontexts::mono()), qPrintable(log().join('\n')));
        const std::optional<WavLayout> layout = [&] {
            QFile wav(form()->wavFile);
            return wav.open(QIODevice::ReadOnly) ? readWavLayout(wav) : std::nullopt;
        }();
        QVERIFY(layout);
        QCOMPARE(layout->channels, quint16(1));
        QCOMPARE(layout->dataSize, qint64(72000) * 16000 * 2);

        // The resumed run started at once; it ends with the joined transcripts.
        QVERIFY2(log().join('\n').contains("The last transcription of hearing.flac stopped at "
                                           "19:58:32 of 20:00:00"),
                 qPrintable(log().join('\n')));
        if (statusText() != QStringLiteral("Transcriptions ready"))
            QVERIFY(ended.wait(kJobTimeoutMs));
        QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));
        const QByteArray srt = AppFolder::readFile(m_work->path() + "/hearing-it.srt");
        QVERIFY(srt.startsWith("1\n00:00:00,000 --> 00:00:01,000\n Tiny test model.\n\n"));
        QVERIFY(srt.contains("\n4796\n19:58:31,500 --> 19:58:32,500\n Meaningless text.\n\n"
                             "4797\n19:58:32,500 --> 19:58:33,500\n Tiny test model.\n"));
        QCOMPARE(QDir(tempDir).entryList({"*.journal"}, QDir::Files), QStringList());
        qInfo("conversion %lld s, whole test %lld s", conversionMs / 1000, timer.elapsed() / 1000);
        tearDown();
        m_folder.reset();
        m_temp.reset();
    }
};

QTEST_MAIN(TestEndToEndHours)
#include "test_e2e_hours.moc"
