// Pause and resume with the real ffmpeg and the real whisper-cli: a paused recognizer takes
// no processor time and goes on with Ctrl+P; a run whose recognizer is killed at about 60 % is
// resumed when the file is loaded again, and its transcripts equal those of an uninterrupted
// run segment for segment up to the seam, with nothing lost or doubled there.
#include "childprocesses.h"
#include "core/jobs/transcriptionjob.h"
#include "core/transcripts/transcriptjoin.h"
#include "scopedenv.h"
#include "windowfixture.h"

#include <QDir>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <csignal>
#include <memory>

namespace {

constexpr int kJobTimeoutMs = 300000;

// The recognizer this test process started (through the window), 0 when none runs.
qint64 recognizerPid() {
    const QByteArray self = QByteArray::number(qint64(getpid()));
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = file.readAll();
        const qsizetype close = stat.lastIndexOf(')');
        if (close >= 0 && stat.contains("(whisper)") &&
            stat.mid(close + 2).split(' ').value(1) == self)
            return pid.toLongLong();
    }
    return 0;
}

QList<PrintedSegment> srtSegments(const QByteArray& srt) {
    static const QRegularExpression cue(QStringLiteral(
        "\\d+\\n(\\d\\d):(\\d\\d):(\\d\\d),(\\d{3}) --> (\\d\\d):(\\d\\d):(\\d\\d),(\\d{3})\\n([^\\n]*)\\n"));
    QList<PrintedSegment> segments;
    auto ms = [](const QRegularExpressionMatch& m, int first) {
        return ((m.captured(first).toLongLong() * 60 + m.captured(first + 1).toLongLong()) * 60 +
                m.captured(first + 2).toLongLong()) *
                   1000 +
               m.captured(first + 3).toLongLong();
    };
    for (const QRegularExpressionMatch& m : cue.globalMatch(QString::fromUtf8(srt)))
        segments.append({ms(m, 1), ms(m, 5), m.captured(9)});
    return segments;
}

} // namespace

class TestEndToEndResume : public QObject, protected WindowFixture {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<ScopedEnv> m_temp;
    QString m_mediaFile;
    QString m_tempDir;

    QString srtFile() const { return QFileInfo(m_mediaFile).absolutePath() + "/long-it.srt"; }
    QStringList journals() const {
        return QDir(m_tempDir).entryList({"*.journal"}, QDir::Files);
    }
    int journalSegments() const {
        const QStringList names = journals();
        return names.isEmpty() ? 0
                               : int(transcriptjoin::printedSegments(
                                         AppFolder::readFile(m_tempDir + "/" + names.first()))
                                         .size());
    }

    bool startProgram() {
        m_folder->addTool("whisper", "bin", E2E_WHISPER_CLI);
        m_folder->addTool("ffmpeg", "bin", E2E_FFMPEG);
        m_folder->addTool("ggml-base.bin", "models", E2E_MODEL_MULTILINGUAL);
        m_folder->addTool("ggml-tiny.en.bin", "models", E2E_MODEL_ENGLISH);
        return start(QByteArray(), true);
    }

    // Loads through the open dialog and waits for the conversion (and a resumed run it
    // starts) to end.
    bool load() {
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        m_dialogs.nextOpenFile(m_mediaFile);
        form()->ButtonLoad->click();
        return !ended.isEmpty() || ended.wait(kJobTimeoutMs);
    }
    bool waitForJobEnd() {
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        return ended.wait(kJobTimeoutMs);
    }

private slots:
    void init() {
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(m_work->isValid());
        m_tempDir = m_work->path() + "/temp";
        QVERIFY(QDir().mkpath(m_tempDir));
        m_temp = std::make_unique<ScopedEnv>("TEMP", QFile::encodeName(m_tempDir));
        m_mediaFile = m_work->path() + "/long.ogg";
        QVERIFY(QFile::copy(E2E_LONG_SPEECH, m_mediaFile));
        setUp(false);
        QVERIFY(startProgram());
        // Segment for segment against the recognizer's own cues, not the subtitle rules'.
        form()->recognizerOptions.subtitleRules = false;
        QVERIFY(load());
    }
    void cleanup() {
        tearDown();
        m_folder.reset();
        m_temp.reset();
    }

    // Paused, the recognizer is stopped (state T) and its processor time does not grow; the
    // progress bar says so; Ctrl+P lets it go on.
    void pauseStopsTheRecognizer() {
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        form()->ButtonTranscribe->click();
        QTRY_VERIFY_WITH_TIMEOUT(journalSegments() >= 2, kJobTimeoutMs);
        const qint64 pid = recognizerPid();
        QVERIFY(pid > 0);
        auto* pause = form()->findChild<QToolButton*>("ButtonPause");
        QVERIFY(pause && pause->isVisible());
        QCOMPARE(pause->text(), QStringLiteral("Pause"));
        pause->click();
        QCOMPARE(pause->text(), QStringLiteral("Resume"));
        QTRY_COMPARE(processTime(pid).state, 'T');
        QVERIFY(form()->StatusBar->progressBar()->format().contains("paused"));
        const qint64 before = processTime(pid).ticks;
        QTest::qWait(1500);
        QCOMPARE(processTime(pid).ticks, before);
        QCOMPARE(processTime(pid).state, 'T');

        QTest::keyClick(form(), Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(pause->text(), QStringLiteral("Pause"));
        QTRY_VERIFY(processTime(pid).ticks > before);
        QVERIFY(!form()->StatusBar->progressBar()->format().contains("paused"));

        // Stop while paused ends it as Stop does while it runs.
        pause->click();
        QTRY_COMPARE(processTime(pid).state, 'T');
        form()->ButtonStopTranscribing->click();
        QVERIFY(ended.wait(30000));
        QCOMPARE(statusText(), QStringLiteral("Transcription has been halted"));
        QCOMPARE(recognizerPid(), 0);
    }

    // Killed at about 60 % and resumed at the next load: the same segments up to the seam,
    // then the resumed run's, starting where the last complete one ended; no segment twice.
    void killedAndResumed() {
        QVERIFY(!form()->ButtonTranscribe->isHidden());
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        form()->ButtonTranscribe->click();
        QVERIFY(ended.wait(kJobTimeoutMs));
        QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));
        QCOMPARE(journals(), QStringList());
        const QList<PrintedSegment> whole = srtSegments(AppFolder::readFile(srtFile()));
        QVERIFY(whole.size() > 20);

        m_dialogs.nextConfirm(true); // overwrite
        form()->ButtonTranscribe->click();
        const int atSixty = int(whole.size() * 6 / 10);
        QTRY_VERIFY_WITH_TIMEOUT(journalSegments() >= atSixty, kJobTimeoutMs);
        ::kill(pid_t(recognizerPid()), SIGKILL);
        QVERIFY(ended.wait(30000));
        QCOMPARE(journals().size(), 1);
        const int kept = journalSegments();

        m_dialogs.nextChoice(0);    // Resume
        m_dialogs.nextConfirm(true); // overwrite the transcripts of the first run
        QVERIFY(load());
        if (!log().last().contains("Transcriptions ready") && statusText() != "Transcriptions ready")
            QVERIFY(waitForJobEnd());
        QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));
        QVERIFY(log().join('\n').contains(
            QRegularExpression("The last transcription of long.ogg stopped at \\d+:\\d\\d of 20:00")));
        const QList<PrintedSegment> joined = srtSegments(AppFolder::readFile(srtFile()));
        QCOMPARE(joined.mid(0, kept), whole.mid(0, kept));
        QVERIFY(joined.size() > kept);
        QCOMPARE(joined.at(kept).startMs, whole.at(kept - 1).endMs);
        for (qsizetype i = 1; i < joined.size(); ++i) {
            QVERIFY(joined.at(i).startMs >= joined.at(i - 1).endMs);
            // The test model says its two sentences in turn: none is lost or said twice.
            QCOMPARE(joined.at(i).text, whole.at(i % 2).text);
        }
        QCOMPARE(journals(), QStringList());
    }
};

QTEST_MAIN(TestEndToEndResume)
#include "test_e2e_resume.moc"
