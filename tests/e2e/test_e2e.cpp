// The whole way of a user with the real ffmpeg and the real whisper-cli: a recording in a
// folder with blanks, a comma and non-ASCII letters in its path is loaded, converted and
// transcribed; a long run is stopped; a broken model and a broken WAV end as failures. The
// tiny test models print a fixed transcript whatever the audio, so every file is compared
// byte for byte.
#include "core/jobs/transcriptionjob.h"
#include "core/jobs/wavinfo.h"
#include "core/transcripts/segmentmodel.h"
#include "core/transcripts/transcriptset.h"
#include "scopedenv.h"
#include "ui/viewer/transcriptviewer.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A conversion or a run of the tiny model takes seconds; this only ends a hang.
constexpr int kJobTimeoutMs = 90000;

// The formats a job writes unless the settings window asks for more.
const QStringList kDesignExtensions = {".srt", ".vtt", ".txt"};

struct Expected {
    QByteArray txt;
    QByteArray srt;
    QByteArray vtt;
    QByteArray rawLog;
};

// The tiny model's two segments: the text and the raw log as whisper-cli writes them, the
// subtitles as the rules cut them from its words (the first word starts at 60 ms, the second
// segment's at 1.53 s; each cue lasts the minimum second). With -di the channels of the
// converted WAV are the same, so every segment gets the unknown speaker.
Expected expectedTranscripts(bool diarized) {
    const QByteArray first = "Tiny test model.";
    const QByteArray second = "Meaningless text.";
    const QByteArray plain = diarized ? "(speaker ?) " : " ";
    const QByteArray label = diarized ? "(speaker ?) " : "";
    const QByteArray cue = diarized ? "<v Speaker?>" : "";
    Expected e;
    e.txt = plain + first + "\n" + plain + second + "\n";
    e.srt = "1\n00:00:00,060 --> 00:00:01,060\n" + label + first +
            "\n\n2\n00:00:01,530 --> 00:00:02,530\n" + label + second + "\n\n";
    e.vtt = "WEBVTT\n\n00:00:00.060 --> 00:00:01.060\n" + cue + first +
            "\n\n00:00:01.530 --> 00:00:02.530\n" + cue + second + "\n\n";
    e.rawLog = "\n[00:00:00.000 --> 00:00:01.000]  " + plain + first +
               "\n[00:00:01.500 --> 00:00:02.500]  " + plain + second + "\n";
    return e;
}

} // namespace

class TestEndToEnd : public QObject, protected WindowFixture {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<ScopedEnv> m_temp;
    QString m_mediaFile;
    QString m_tempDir;

    QString finalName(const QString& languageCode, const QString& extension) const {
        return QFileInfo(m_mediaFile).absolutePath() + '/' +
               QFileInfo(m_mediaFile).completeBaseName() + '-' + languageCode + extension;
    }

    // The real tools and the tiny models linked in; model replaces ggml-base.bin's content.
    bool startProgram(const QByteArray& model = QByteArray()) {
        m_folder->addTool("whisper", "bin", E2E_WHISPER_CLI);
        m_folder->addTool("ffmpeg", "bin", E2E_FFMPEG);
        if (model.isEmpty())
            m_folder->addTool("ggml-base.bin", "models", E2E_MODEL_MULTILINGUAL);
        else
            m_folder->addModel("ggml-base.bin", model);
        m_folder->addTool("ggml-tiny.en.bin", "models", E2E_MODEL_ENGLISH);
        return start(QByteArray(), true);
    }

    // Load as a user does it: the open dialog, then the converter.
    bool load(const QString& mediaFile) {
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        m_dialogs.nextOpenFile(mediaFile);
        form()->ButtonLoad->click();
        if (ended.isEmpty() && !ended.wait(kJobTimeoutMs))
            return false;
        return form()->ButtonTranscribe->isEnabled() &&
               statusText() == QStringLiteral("File has been converted");
    }

    bool transcribe() {
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        form()->ButtonTranscribe->click();
        return !ended.isEmpty() || ended.wait(kJobTimeoutMs);
    }

    // Transcripts the recognizer wrote under a temporary name and nobody moved or removed.
    QStringList leftoverTranscripts() const {
        QStringList patterns;
        for (const QString& extension : transcriptExtensions())
            patterns << '*' + extension;
        return QDir(m_tempDir).entryList(patterns, QDir::Files);
    }

    // The line after "There were errors processing your file", or a note that it is missing.
    QString errorLineInLog() {
        const QStringList lines = form()->MemoLog->lines();
        const qsizetype at = lines.lastIndexOf("There were errors processing your file");
        if (at < 0)
            return "(no error report in the log)";
        return at + 1 < lines.size() ? lines.at(at + 1) : QString("(nothing after the report)");
    }

private slots:
    void init() {
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(m_work->isValid());
        // Names a user may well have: blanks, a comma and letters beyond ASCII, for the media
        // folder and file and for the temporary folder that takes the WAV and the transcripts
        // until they are moved.
        const QString mediaDir = m_work->path() + "/Aufnahmen, Café Ñandú";
        m_tempDir = m_work->path() + "/temp dir, ø";
        QVERIFY(QDir().mkpath(mediaDir));
        QVERIFY(QDir().mkpath(m_tempDir));
        m_temp = std::make_unique<ScopedEnv>("TEMP", QFile::encodeName(m_tempDir));
        m_mediaFile = mediaDir + "/Rede über alles, Teil 1.ogg";
        QVERIFY(QFile::copy(E2E_SHORT_SPEECH, m_mediaFile));
        setUp(false);
    }

    void cleanup() {
        QVERIFY2(m_dialogs.errorReports().isEmpty(),
                 qPrintable(m_dialogs.errorReports().join("; ")));
        tearDown();
        m_folder.reset();
        m_temp.reset();
        m_work.reset();
    }

    void transcribesNextToTheMedia_data() {
        QTest::addColumn<QString>("modelRadio");
        QTest::addColumn<QString>("languageRadio");
        QTest::addColumn<QString>("languageCode");
        QTest::addColumn<bool>("translate");
        QTest::addColumn<bool>("diarize");
        QTest::newRow("multilingual model, Italian") << "rbModelBase"
                                                     << "rbLangIt"
                                                     << "it" << false << false;
        QTest::newRow("translate and diarize") << "rbModelBase"
                                               << "rbLangIt"
                                               << "it" << true << true;
        QTest::newRow("English model, English") << "rbModelTinyEn"
                                                << "rbLangEn"
                                                << "en" << false << false;
    }

    void transcribesNextToTheMedia() {
        QFETCH(QString, modelRadio);
        QFETCH(QString, languageRadio);
        QFETCH(QString, languageCode);
        QFETCH(bool, translate);
        QFETCH(bool, diarize);
        QVERIFY(startProgram());
        QVERIFY(load(m_mediaFile));
        QVERIFY(form()->MemoLog->lines().contains(
            "Media file \"Rede über alles, Teil 1.ogg\" is ready to be transcribed."));

        form()->findChild<QRadioButton*>(modelRadio)->click();
        form()->findChild<QRadioButton*>(languageRadio)->click();
        form()->cbTranslate->setChecked(translate);
        form()->cbDiarize->setChecked(diarize);
        for (QCheckBox* format : {form()->cbTxt, form()->cbSrt, form()->cbVtt})
            format->setChecked(true);
        QVERIFY(transcribe());

        QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));
        const QStringList log = form()->MemoLog->lines();
        QVERIFY2(log.contains("Your file has been transcribed"), qPrintable(log.join('\n')));
        QVERIFY(!form()->MemoLog->text().contains("error:"));
        // The recognizer's output streams into the log as well as into the raw log.
        QVERIFY(form()->MemoLog->text().contains("[00:00:01.500 --> 00:00:02.500]"));
        const Expected expected = expectedTranscripts(diarize);
        QCOMPARE(AppFolder::readFile(finalName(languageCode, ".txt")), expected.txt);
        QCOMPARE(AppFolder::readFile(finalName(languageCode, ".srt")), expected.srt);
        QCOMPARE(AppFolder::readFile(finalName(languageCode, ".vtt")), expected.vtt);
        QCOMPARE(AppFolder::readFile(finalName(languageCode, ".out.txt")), expected.rawLog);
        QCOMPARE(leftoverTranscripts(), QStringList());
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        QVERIFY(!form()->ButtonStopTranscribing->isEnabled());
    }

    // The settings window's options on the real recognizer: a JSON transcript and subtitle
    // lines of at most ten characters, one a cue, split at words, in a folder of their own.
    // The recording is mono, so diarization warns.
    void jsonAndLineLimitInAnOutputFolder() {
        QVERIFY(startProgram());
        const QString out = m_work->path() + "/Transkripte, fertig";
        QVERIFY(QDir().mkpath(out));
        form()->recognizerOptions.formats.json = true;
        form()->recognizerOptions.lineChars = 10;
        form()->recognizerOptions.subtitleLines = 1;
        form()->recognizerOptions.outputDirectory = QDir::toNativeSeparators(out);
        QVERIFY(load(m_mediaFile));
        form()->cbTxt->setChecked(false);
        form()->cbVtt->setChecked(false);
        form()->cbSrt->setChecked(true);
        form()->cbDiarize->setChecked(true);
        QVERIFY(transcribe());

        QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));
        const QStringList log = form()->MemoLog->lines();
        QCOMPARE(log.count("Speaker diarization needs a stereo recording with one speaker per "
                           "channel; this file is mono, so speakers will not be told apart."),
                 1);
        const QString base = out + '/' + QFileInfo(m_mediaFile).completeBaseName() + "-it";
        const QJsonDocument json = QJsonDocument::fromJson(AppFolder::readFile(base + ".json"));
        QStringList texts;
        for (const QJsonValue& segment : json.object().value("transcription").toArray())
            texts << segment.toObject().value("speaker").toString() +
                         segment.toObject().value("text").toString();
        // The unknown speaker, as always when both channels are the same.
        QCOMPARE(texts, (QStringList{"? Tiny test model.", "? Meaningless text."}));
        const QByteArray srt = AppFolder::readFile(base + ".srt");
        QVERIFY2(srt.startsWith("1\n00:00:00,000 --> 00:00:00,480\n(speaker ?) Tiny test\n"),
                 srt.constData());
        QCOMPARE(srt.count("-->"), 4);
        QVERIFY(AppFolder::readFile(base + ".out.txt").contains("Meaningless"));
        QVERIFY(!QFile::exists(finalName("it", ".srt")));
        QVERIFY(!QFile::exists(finalName("it", ".out.txt")));
        QCOMPARE(QDir(m_tempDir).entryList({"*.json"}, QDir::Files), QStringList());
    }

    void stopHaltsALongRunAndKeepsEarlierTranscripts() {
        QVERIFY(startProgram());
        QVERIFY(load(m_mediaFile));
        QVERIFY(transcribe());
        QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));
        QMap<QString, QByteArray> earlier;
        for (const QString& extension : kDesignExtensions) {
            earlier[extension] = AppFolder::readFile(finalName("it", extension));
            QVERIFY(!earlier[extension].isEmpty());
        }

        // The same recording, now twenty minutes long.
        QVERIFY(QFile::remove(m_mediaFile));
        QVERIFY(QFile::copy(E2E_LONG_SPEECH, m_mediaFile));
        QVERIFY(load(m_mediaFile));
        QVERIFY(wavDurationSeconds(form()->wavFile).value_or(0) >= 60);

        // Stop is pressed once the first segment is out, as a user would after seeing it.
        m_dialogs.nextConfirm(true); // overwrite the earlier transcripts
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        form()->ButtonTranscribe->click();
        auto* job = form()->findChild<TranscriptionJob*>();
        QVERIFY(job);
        QVERIFY(form()->ButtonStopTranscribing->isEnabled());
        QByteArray seen;
        bool stopPressed = false;
        connect(job, &TranscriptionJob::standardOutput, job, [&](const QByteArray& bytes) {
            seen += bytes;
            if (stopPressed || !seen.contains("-->"))
                return;
            stopPressed = true;
            QMetaObject::invokeMethod(form()->ButtonStopTranscribing, &QPushButton::click,
                                      Qt::QueuedConnection);
        });
        QVERIFY(ended.wait(kJobTimeoutMs));
        QVERIFY(stopPressed);

        QCOMPARE(statusText(), QStringLiteral("Transcription has been halted"));
        const QStringList log = form()->MemoLog->lines();
        QCOMPARE(log.last(), QStringLiteral("Transcription halted"));
        QCOMPARE(log.count("Your file has been transcribed"), 1); // the first run's only
        for (const QString& extension : kDesignExtensions)
            QCOMPARE(AppFolder::readFile(finalName("it", extension)), earlier[extension]);
        QVERIFY(AppFolder::readFile(finalName("it", ".out.txt"))
                    .startsWith("\n[00:00:00.000 --> 00:00:01.000]"));
        QCOMPARE(leftoverTranscripts(), QStringList());
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        QVERIFY(!form()->ButtonStopTranscribing->isEnabled());
    }

    // The viewer's "Transcribe again…" on the real tools: the last two of three segments are
    // transcribed anew from the middle of the pause before them (-ot 1250) with the English
    // model, whose two segments come back timed in the whole recording, past the offset, and
    // replace them; the files of the job are saved with them.
    void aStretchTranscribedAgainInTheViewer() {
        const QString models = m_work->path() + "/models";
        QVERIFY(QDir().mkpath(models));
        QVERIFY(QFile::copy(E2E_MODEL_ENGLISH, models + "/ggml-tiny.en.bin"));
        const QString srt = finalName("en", ".srt");
        const QString txt = finalName("en", ".txt");
        AppFolder::writeFile(srt, "1\n00:00:00,000 --> 00:00:01,000\n Varundo.\n\n"
                                  "2\n00:00:01,500 --> 00:00:03,000\n Turns speech.\n\n"
                                  "3\n00:00:03,000 --> 00:00:04,500\n Into text.\n\n");
        AppFolder::writeFile(txt, " Varundo.\n Turns speech.\n Into text.\n");
        ScriptedDialogs dialogs;
        TranscriptViewer viewer(dialogs);
        viewer.tools.whisperExe = E2E_WHISPER_CLI;
        viewer.tools.ffmpegExe = E2E_FFMPEG;
        viewer.tools.modelsDir = models;
        viewer.settingsFile = m_work->path() + "/Varundo.conf";
        QVERIFY(viewer.openTranscript(srt, m_mediaFile));
        viewer.show();
        const QModelIndex second = viewer.Segments->index(1, 0);
        const QModelIndex third = viewer.Segments->index(2, 0);
        viewer.TableSegments->selectionModel()->select(QItemSelection(second, third),
                                                       QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
        viewer.ButtonTranscribeAgain->click();
        TranscribeAgainDialog* dialog = viewer.transcribeAgainDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->ComboModel->currentData().toString(), QStringLiteral("tiny.en"));
        QSignalSpy ended(dialog, &TranscribeAgainDialog::ended);
        dialog->ButtonStart->click();
        QVERIFY(ended.wait(kJobTimeoutMs));
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join('\n')));

        const SegmentModel& model = *viewer.Segments;
        QCOMPARE(model.texts(), (QStringList{"Varundo.", "Tiny test model.", "Meaningless text."}));
        QVERIFY(viewer.isModified());
        QVERIFY(viewer.save());
        QCOMPARE(AppFolder::readFile(txt),
                 QByteArray(" Varundo.\n Tiny test model.\n Meaningless text.\n"));
        // Only the stretch from 1.25 s was converted, and its times shifted back by that. The
        // recognizer gives this model's segments at 0 s and 1.5 s of what it reads, and words
        // timed from the sound's energy around each token, which at the stretch's edge is not
        // what a run over the whole recording with -ot 1250 sees there: that run put them at
        // 1.31 s and 2.78 s. Each cue lasts the second the model gives it.
        TranscriptSet saved;
        QString error;
        QVERIFY2(saved.open(srt, &error), qPrintable(error));
        const QList<TranscriptEntry> entries = saved.primary().document.entries();
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).startMs, qint64(0));
        for (const auto& [row, withOffsetMs] : {std::pair{1, 1310}, {2, 2780}}) {
            const TranscriptEntry& entry = entries.at(row);
            QVERIFY2(entry.startMs >= 1250 && qAbs(entry.startMs - withOffsetMs) <= 100,
                     qPrintable(QString::number(entry.startMs)));
            QCOMPARE(entry.endMs - entry.startMs, qint64(1000));
        }
        QVERIFY(entries.at(1).endMs <= entries.at(2).startMs);
        // The stretch's own files stayed in its temporary folder, which is gone.
        QCOMPARE(QDir(m_tempDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir(QFileInfo(m_mediaFile).absolutePath()).entryList(QDir::Files).size(), 3);
    }

    void failuresEndAsErrors_data() {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<bool>("spoilWav");
        QTest::addColumn<QString>("errorLine"); // %1: the WAV
        QTest::newRow("garbage model") << QByteArray("this is no model\n") << false
                                       << "error: failed to initialize whisper context";
        QTest::newRow("WAV the recognizer cannot read")
            << QByteArray() << true << "error: failed to read audio file '%1'";
    }

    void failuresEndAsErrors() {
        QFETCH(QByteArray, model);
        QFETCH(bool, spoilWav);
        QFETCH(QString, errorLine);
        QVERIFY(startProgram(model));
        QVERIFY(load(m_mediaFile));
        if (spoilWav) {
            AppFolder::writeFile(form()->wavFile, QByteArray(4096, 'x'));
            errorLine = errorLine.arg(form()->wavFile);
        }
        QVERIFY(transcribe());

        QCOMPARE(statusText(), QStringLiteral("File could not be transcribed"));
        QVERIFY(!form()->MemoLog->lines().contains("Your file has been transcribed"));
        for (const QString& extension : transcriptExtensions())
            QVERIFY2(!QFile::exists(finalName("it", extension)), qPrintable(extension));
        QCOMPARE(leftoverTranscripts(), QStringList());
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        // The recognizer's report, shown right after the program's own.
        if (errorLineInLog() != errorLine)
            qInfo().noquote() << "The log:\n" << form()->MemoLog->text();
        QCOMPARE(errorLineInLog(), errorLine);
    }
};

QTEST_MAIN(TestEndToEnd)
#include "test_e2e.moc"
