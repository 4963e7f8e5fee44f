#include "core/transcripts/recognizerjson.h"
#include "core/transcripts/segmentmodel.h"
#include "core/transcripts/subtitlewriters.h"
#include "core/transcripts/transcriptset.h"
#include "platform/processes.h"
#include "support/scopedenv.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "ui/viewer/transcriptviewer.h"
#include "ui/viewer/wordstrip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// "Transcribe again…" in the viewer with the fake tools: only the stretch of the selected
// rows is converted, and it goes to the recognizer with the model and the vocabulary; the new
// segments, shifted to the stretch's place, replace the rows as one step that Undo takes
// back, and saving writes every file of the job with the new segmentation (the recognizer's
// JSON too, where it can follow). A failure or a
// stop changes nothing.
class TestTranscribeAgain final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    ToolLocations m_tools;
    QString m_settings;
    QString m_argsFile;
    QString m_tempDir; // the program's temporary folder
    std::unique_ptr<ScopedEnv> m_temp;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Three segments of a recording, in every format a job can leave, the karaoke VTT with
    // the words' times.
    void writeTalk(const QString& code) {
        for (const QString& name : QDir(m_dir.path()).entryList({"talk*"}, QDir::Files))
            QFile::remove(path(name));
        testfiles::writeFile(path("talk.wav"), testfiles::wavHeader(16000, 1, 0));
        testfiles::writeFile(path("talk-" + code + ".srt"), "1\n00:00:00,000 --> 00:00:02,000\n One.\n\n"
                                                  "2\n00:00:02,000 --> 00:00:05,000\n Tow.\n\n"
                                                  "3\n00:00:05,000 --> 00:00:08,000\n Tree.\n\n");
        testfiles::writeFile(path("talk-" + code + ".vtt"),
                             "WEBVTT\n\n00:00:00.000 --> 00:00:02.000\n One.\n\n"
                             "00:00:02.000 --> 00:00:05.000\n Tow.\n\n"
                             "00:00:05.000 --> 00:00:08.000\n Tree.\n\n");
        testfiles::writeFile(path("talk-" + code + ".txt"), " One.\n Tow.\n Tree.\n");
        testfiles::writeFile(
            path("talk-" + code + ".lrc"),
            "[by:whisper.cpp]\n[00:00.00] One.\n[00:02.00] Tow.\n[00:05.00] Tree.\n");
        testfiles::writeFile(path("talk-" + code + ".csv"), "start,end,text\n0,2000,\" One.\"\n"
                                                  "2000,5000,\" Tow.\"\n5000,8000,\" Tree.\"\n");
        QList<SubtitleCue> cues;
        for (const auto& [start, end, word] :
             {std::tuple{0, 2000, "One"}, {2000, 5000, "Tow"}, {5000, 8000, "Tree"}})
            cues << SubtitleCue{start,
                                end,
                                {},
                                {word + QStringLiteral(".")},
                                {{start + 100, end - 200, word}, {end - 200, end - 100, "."}}};
        testfiles::writeFile(path("talk-" + code + ".karaoke.vtt"), subtitlewriters::karaokeVtt(cues));
        testfiles::writeFile(path("talk-" + code + ".ass"), subtitlewriters::ass(cues));
    }

    std::unique_ptr<TranscriptViewer> openTalk(const QString& code = "en") {
        writeTalk(code);
        auto viewer = std::make_unique<TranscriptViewer>(m_dialogs);
        viewer->tools = m_tools;
        viewer->settingsFile = m_settings;
        if (!viewer->openTranscript(path("talk-" + code + ".srt")))
            return nullptr;
        viewer->show();
        return viewer;
    }

    // As a user picks rows: a click on one, Shift+click on the other.
    static void selectRows(TranscriptViewer& viewer, int first, int last) {
        QTableView* table = viewer.TableSegments;
        const int column = viewer.Segments->column(SegmentModel::TextColumn);
        const auto centre = [&](int row) {
            return table->visualRect(viewer.Segments->index(row, column)).center();
        };
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre(first));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(last));
    }

    // Opens the dialog for rows first..last and starts it with the model and vocabulary.
    TranscribeAgainDialog* start(TranscriptViewer& viewer, int first, int last,
                                 const QString& vocabulary = QString()) {
        selectRows(viewer, first, last);
        viewer.ButtonTranscribeAgain->click();
        TranscribeAgainDialog* dialog = viewer.transcribeAgainDialog();
        if (!dialog)
            return nullptr;
        dialog->ComboModel->setCurrentIndex(dialog->ComboModel->findData("tiny.en"));
        dialog->EditVocabulary->setText(vocabulary);
        dialog->ButtonStart->click();
        return dialog;
    }

    // The arguments the fake tool got, one per line, from its last run.
    QStringList toolArguments(const QString& tool) const {
        QStringList lines =
            QString::fromUtf8(testfiles::readAll(m_argsFile)).split('\n', Qt::SkipEmptyParts);
        lines = lines.mid(lines.lastIndexOf("--- " + tool) + 1);
        return lines.mid(0, lines.indexOf(QRegularExpression("--- .*")));
    }

    // Every file and folder in a folder and below it.
    static QStringList filesUnder(const QString& folder) {
        QStringList found;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    // The recognizer's full JSON of the three segments, each word a token, after the
    // control token that opens a segment.
    static QByteArray talkJson() {
        QByteArray segments;
        for (const auto& [start, end, word] :
             {std::tuple{0, 2000, "One"}, {2000, 5000, "Tow"}, {5000, 8000, "Tree"}}) {
            const auto offsets = [](qint64 from, qint64 to) {
                return "\"offsets\": {\"from\": " + QByteArray::number(from) +
                       ", \"to\": " + QByteArray::number(to) + "}";
            };
            segments += QByteArray(segments.isEmpty() ? "" : ",\n") + "{" + offsets(start, end) +
                        ", \"text\": \" " + word + ".\", \"tokens\": [{\"text\": \"[_BEG_]\", " +
                        offsets(start, start) + "}, {\"text\": \" " + word + "\", " +
                        offsets(start + 100, end - 200) + "}, {\"text\": \".\", " +
                        offsets(end - 200, end - 100) + "}]}";
        }
        return "{\"result\": {\"language\": \"en\"},\n\"transcription\": [\n" + segments + "\n]}\n";
    }

    static QStringList textsOf(const TranscriptDocument& document) {
        QStringList texts;
        for (const TranscriptEntry& entry : document.entries())
            texts << entry.text;
        return texts;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).mkdir("models");
        m_tools.whisperExe = FAKE_WHISPER_PATH;
        m_tools.ffmpegExe = FAKE_FFMPEG_PATH;
        m_tools.modelsDir = path("models");
        for (const char* model : {"ggml-tiny.en.bin", "ggml-base.bin"})
            testfiles::writeFile(path(QStringLiteral("models/") + model), "model");
        m_settings = path("Varundo.conf");
        m_argsFile = path("args.txt");
        m_tempDir = path("temp");
        QVERIFY(QDir().mkpath(m_tempDir));
        m_temp = std::make_unique<ScopedEnv>("TEMP", QFile::encodeName(m_tempDir));
    }
    void init() {
        m_dialogs.clear();
        QFile::remove(m_argsFile);
        testfiles::writeFile(m_settings, "[user settings]\nvocabulary=Tiny, Test\n");
    }
    void cleanup() {
        QVERIFY2(m_dialogs.unexpected().isEmpty(), qPrintable(m_dialogs.unexpected().join('\n')));
    }

    void twoRowsTranscribedAgainUndoneAndSaved() {
        ScopedEnv args("FAKE_ARGS_FILE", QFile::encodeName(m_argsFile));
        auto viewer = openTalk();
        QVERIFY(viewer);
        QVERIFY(viewer->Words->hasWords());
        selectRows(*viewer, 1, 2);
        QCOMPARE(viewer->TableSegments->selectionModel()->selectedRows().size(), 2);
        viewer->ButtonTranscribeAgain->click();
        TranscribeAgainDialog* dialog = viewer->transcribeAgainDialog();
        QVERIFY(dialog && dialog->isVisible());
        // The downloaded models; the vocabulary of the settings to start from.
        QCOMPARE(dialog->ComboModel->count(), 2);
        QCOMPARE(dialog->EditVocabulary->text(), QStringLiteral("Tiny, Test"));
        QVERIFY(dialog->LabelStretch->text().startsWith("Segments 2 to 3"));
        dialog->ComboModel->setCurrentIndex(dialog->ComboModel->findData("tiny.en"));
        dialog->EditVocabulary->setText("Tow, Tree");
        QSignalSpy ended(dialog, &TranscribeAgainDialog::ended);
        dialog->ButtonStart->click();
        QVERIFY(dialog->ButtonStop->isEnabled());
        // The viewer answers while the tools run.
        viewer->Segments->setText(0, "One!");
        QVERIFY(ended.wait(20000));

        // From the middle of the pause before (none here: 2 s) to a second past the end, and
        // only that: the converter seeks a second before it and cuts it from its output; the
        // recognizer reads all of that WAV.
        const QStringList converter = toolArguments("ffmpeg");
        QCOMPARE(converter.mid(0, 4), (QStringList{"-ss", "1.000", "-i", path("talk.wav")}));
        QCOMPARE(converter.mid(converter.size() - 5, 4),
                 (QStringList{"-ss", "1.000", "-t", "7.000"}));
        const QStringList argv = toolArguments("whisper");
        const auto valueOf = [&argv](const QString& option) {
            const qsizetype at = argv.indexOf(option);
            return at < 0 || at + 1 >= argv.size() ? QString() : argv.at(at + 1);
        };
        QVERIFY(!argv.contains("-ot") && !argv.contains("-d"));
        QCOMPARE(valueOf("--prompt"), QStringLiteral("Tow, Tree"));
        QVERIFY(valueOf("--model").endsWith("ggml-tiny.en.bin"));
        QCOMPARE(valueOf("--language"), QStringLiteral("en"));

        // The fake's two segments at 0 s and 1 s of the stretch's WAV, at 2 s and 3 s of the
        // recording, made one cue by the subtitle rules.
        QTRY_VERIFY(!viewer->transcribeAgainDialog());
        SegmentModel& model = *viewer->Segments;
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.texts(), (QStringList{"One!", "text 1 text 2"}));
        QCOMPARE(model.segment(1).startMs, qint64(2100));
        QCOMPARE(model.segment(1).words.size(), 4);
        QVERIFY(viewer->isModified());
        QVERIFY(viewer->isWindowModified());
        QCOMPARE(viewer->TableSegments->selectionModel()->selectedRows().size(), 1);

        // One step back: the three rows, the edit made meanwhile kept; then none.
        viewer->ButtonUndo->click();
        QCOMPARE(model.texts(), (QStringList{"One!", "Tow.", "Tree."}));
        QCOMPARE(model.segment(2).endMs, qint64(8000));
        viewer->ButtonUndo->click();
        QVERIFY(!viewer->isModified());
        viewer->ButtonRedo->click();
        viewer->ButtonRedo->click();
        QCOMPARE(model.rowCount(), 2);

        testfiles::writeFile(path("talk-en.json"), talkJson());
        QVERIFY(viewer->save());
        QVERIFY(!viewer->isModified());
        // The recognizer's JSON follows: the stretch's own segments and tokens in the place of
        // the old ones, at the recording's times; the first segment and the language stay.
        const QString status = viewer->LabelStatus->text();
        QVERIFY2(status.contains("talk-en.json") && !status.contains("not changed"),
                 qPrintable(status));
        const RecognizedTranscript json =
            recognizerjson::parse(testfiles::readAll(path("talk-en.json")));
        QVERIFY(json.valid);
        QCOMPARE(json.language, QStringLiteral("en"));
        QStringList segments;
        for (const TimedSegment& segment : json.segments)
            segments << QStringLiteral("%1-%2%3")
                            .arg(segment.startMs)
                            .arg(segment.endMs)
                            .arg(segment.text);
        QCOMPARE(segments, (QStringList{"0-2000 One.", "2000-3000 text 1", "3000-4000 text 2"}));
        QCOMPARE(json.segments.at(0).words.first().startMs, qint64(100));
        QCOMPARE(json.segments.at(1).words.first().startMs, qint64(2100));
        for (const char* suffix :
             {".srt", ".vtt", ".txt", ".lrc", ".csv", ".karaoke.vtt", ".ass"}) {
            const QString file = path(QStringLiteral("talk-en") + suffix);
            TranscriptSet set;
            QString error;
            QVERIFY2(set.open(path("talk-en.srt"), &error), qPrintable(error));
            const TranscriptSet::File* found = nullptr;
            for (const TranscriptSet::File& f : set.files())
                if (f.path == file)
                    found = &f;
            QVERIFY2(found, suffix);
            QVERIFY2(found->document.problems().isEmpty(),
                     qPrintable(found->document.problems().join("; ")));
            QCOMPARE(textsOf(found->document), (QStringList{"One!", "text 1 text 2"}));
            if (QByteArray(suffix) != ".txt")
                QCOMPARE(found->document.entries().at(1).startMs, qint64(2100));
        }
        TranscriptSet saved;
        QString error;
        QVERIFY(saved.open(path("talk-en.srt"), &error));
        const QList<QList<TimedWord>> words = saved.wordTimes();
        QCOMPARE(words.size(), 2);
        QCOMPARE(words.at(1).size(), 4);
        // The edited first row lost its words; the new ones keep theirs.
        QVERIFY(words.at(0).isEmpty());
        QCOMPARE(words.at(1).first().startMs, qint64(2100));
    }

    // A JSON without tokens whose segment reaches over the stretch's edge cannot be cut there:
    // the save leaves it as it was and says so.
    void aJsonThatCannotFollowIsLeftAsItWas() {
        auto viewer = openTalk();
        QVERIFY(viewer);
        const QByteArray json = "{\"transcription\": [{\"offsets\": {\"from\": 0, \"to\": 8000}, "
                                "\"text\": \" One. Tow. Tree.\"}]}";
        testfiles::writeFile(path("talk-en.json"), json);
        QVERIFY(start(*viewer, 1, 2));
        QTRY_VERIFY_WITH_TIMEOUT(!viewer->transcribeAgainDialog(), 20000);
        QCOMPARE(viewer->Segments->rowCount(), 2);
        QVERIFY(viewer->save());
        QCOMPARE(testfiles::readAll(path("talk-en.json")), json);
        QVERIFY2(viewer->LabelStatus->text().endsWith(
                     "; not changed: talk-en.json: it keeps the recognizer's earlier segments and "
                     "tokens, as the new ones could not be fitted into it"),
                 qPrintable(viewer->LabelStatus->text()));
    }

    // What goes wrong says why and leaves the rows, the history and the files as they were;
    // a stop ends the tool that runs, and the stretch's files go with its folder.
    void failureAndStopChangeNothing_data() {
        QTest::addColumn<QByteArray>("tool");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("stopWhen"); // the status that Stop is clicked at
        QTest::addColumn<QString>("message");
        QTest::newRow("recognizer error")
            << QByteArray("WHISPER") << QByteArray("stderr error: failed to read the WAV\\n;exit 3")
            << QString() << "The stretch could not be transcribed again: The recognizer reported "
                            "an error: error: failed to read the WAV";
        QTest::newRow("nothing heard") << QByteArray("WHISPER") << QByteArray("exit 0") << QString()
                                       << "The stretch could not be transcribed again: ";
        QTest::newRow("converter error")
            << QByteArray("FFMPEG") << QByteArray("stderr talk.wav: Invalid data\\n;exit 1")
            << QString()
            << "The stretch could not be transcribed again: The recording could not be "
               "converted: talk.wav: Invalid data";
        QTest::newRow("stopped while transcribing")
            << QByteArray("WHISPER") << QByteArray("sleep 20000;exit 0") << "Transcribing"
            << QString();
        // The WAV half written when Stop comes.
        QTest::newRow("stopped while converting")
            << QByteArray("FFMPEG") << QByteArray("outputs;sleep 20000;exit 0")
            << "Converting the stretch" << QString();
    }
    void failureAndStopChangeNothing() {
        QFETCH(QByteArray, tool);
        QFETCH(QByteArray, script);
        QFETCH(QString, stopWhen);
        QFETCH(QString, message);
        const QString pidFile = path("tool.pid");
        QFile::remove(pidFile);
        const QByteArray variable = "FAKE_" + tool + "_SCRIPT"; // ScopedEnv keeps a pointer
        ScopedEnv fake(variable.constData(),
                       "pid " + QFile::encodeName(pidFile) + ";" + script);
        auto viewer = openTalk();
        QVERIFY(viewer);
        const QByteArray before = testfiles::readAll(path("talk-en.srt"));
        TranscribeAgainDialog* dialog = start(*viewer, 0, 1);
        QVERIFY(dialog);
        QSignalSpy ended(dialog, &TranscribeAgainDialog::ended);
        if (!stopWhen.isEmpty()) {
            QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
            QTRY_VERIFY2(dialog->LabelStatus->text().startsWith(stopWhen),
                         qPrintable(dialog->LabelStatus->text()));
            if (tool == "FFMPEG")
                QTRY_VERIFY(filesUnder(m_tempDir).join(' ').contains(".out.wav"));
            dialog->ButtonStop->click();
        }
        QVERIFY(ended.wait(20000));
        if (message.isEmpty()) {
            QVERIFY(m_dialogs.messages().isEmpty());
            QCOMPARE(dialog->LabelStatus->text(), QStringLiteral("Stopped: nothing was changed"));
        } else {
            QCOMPARE(m_dialogs.messages().size(), 1);
            QVERIFY2(m_dialogs.messages().first().startsWith(message),
                     qPrintable(m_dialogs.messages().first()));
            QVERIFY(m_dialogs.messages().first().endsWith("Nothing was changed."));
        }
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->ButtonStart->isEnabled());
        QCOMPARE(viewer->Segments->rowCount(), 3);
        QVERIFY(!viewer->isModified());
        QVERIFY(!viewer->ButtonUndo->isEnabled());
        QCOMPARE(testfiles::readAll(path("talk-en.srt")), before);
        // The tool is gone, and so is the stretch's folder with its WAV.
        QFile pid(pidFile);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        QVERIFY(!processes::isRunning(pid.readAll().trimmed().toLongLong()));
        QTRY_COMPARE(filesUnder(m_tempDir), QStringList());
    }

    // The stretch is transcribed in the language of the transcript's job, and translated
    // when that job translated: its JSON tells both (the language it detected with "auto");
    // without it, the name tells the language and the dialog asks about translating.
    void theJobsLanguageAndTranslation_data() {
        QTest::addColumn<QString>("code"); // in the transcript's name
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("tick"); // the user ticks Translate
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("translated");
        const auto json = [](const char* asked, const char* detected, bool translate) {
            return QByteArray("{\"params\": {\"language\": \"") + asked +
                   "\", \"translate\": " + (translate ? "true" : "false") +
                   "}, \"result\": {\"language\": \"" + detected +
                   "\"}, \"transcription\": []}";
        };
        QTest::newRow("translated, its JSON says")
            << "it" << json("it", "it", true) << true << false << false << "it" << true;
        QTest::newRow("auto, German detected")
            << "auto" << json("auto", "de", false) << false << false << false << "de" << false;
        QTest::newRow("no JSON: asked, ticked")
            << "it" << QByteArray() << false << true << true << "it" << true;
        QTest::newRow("English: nothing to translate")
            << "en" << QByteArray() << false << false << false << "en" << false;
    }
    void theJobsLanguageAndTranslation() {
        QFETCH(QString, code);
        QFETCH(QByteArray, json);
        QFETCH(bool, ticked);
        QFETCH(bool, asked);
        QFETCH(bool, tick);
        QFETCH(QString, language);
        QFETCH(bool, translated);
        ScopedEnv args("FAKE_ARGS_FILE", QFile::encodeName(m_argsFile));
        writeTalk(code);
        if (!json.isEmpty())
            testfiles::writeFile(path("talk-" + code + ".json"), json);
        TranscriptViewer viewer(m_dialogs);
        viewer.tools = m_tools;
        viewer.settingsFile = m_settings;
        QVERIFY(viewer.openTranscript(path("talk-" + code + ".srt")));
        viewer.show();
        selectRows(viewer, 1, 1);
        viewer.ButtonTranscribeAgain->click();
        TranscribeAgainDialog* dialog = viewer.transcribeAgainDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->CheckTranslate->isChecked(), ticked);
        QCOMPARE(dialog->CheckTranslate->isEnabled(), code != "en");
        QCOMPARE(dialog->LabelTranslate->isVisible(), asked);
        if (tick)
            dialog->CheckTranslate->click();
        dialog->ComboModel->setCurrentIndex(
            dialog->ComboModel->findData(language == "en" ? "tiny.en" : "base"));
        QSignalSpy ended(dialog, &TranscribeAgainDialog::ended);
        dialog->ButtonStart->click();
        QVERIFY(ended.wait(20000));
        const QStringList argv = toolArguments("whisper");
        QCOMPARE(argv.at(argv.indexOf("--language") + 1), language);
        QCOMPARE(argv.contains("-tr"), translated);
        QCOMPARE(m_dialogs.messages(), QStringList());
    }

    // The model must fit the language: a multilingual model for an English transcript is
    // asked about, and No starts nothing.
    void aModelThatDoesNotFitIsAskedAbout() {
        auto viewer = openTalk();
        QVERIFY(viewer);
        selectRows(*viewer, 2, 2);
        viewer->ButtonTranscribeAgain->click();
        TranscribeAgainDialog* dialog = viewer->transcribeAgainDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->LabelStretch->text().startsWith("Segment 3 from"));
        dialog->ComboModel->setCurrentIndex(dialog->ComboModel->findData("base"));
        m_dialogs.nextConfirm(false);
        dialog->ButtonStart->click();
        QVERIFY(!dialog->isRunning());
        QCOMPARE(m_dialogs.calls().size(), 1);
        QVERIFY(m_dialogs.calls().first().text.contains("do not fit"));
        QVERIFY(m_dialogs.messages().isEmpty());
    }

    // Rows replaced by another correction meanwhile are not overwritten by a stale stretch.
    void theRowsChangedMeanwhile() {
        ScopedEnv whisper("FAKE_WHISPER_SCRIPT", "sleep 300;outputs;exit 0");
        auto viewer = openTalk();
        QVERIFY(viewer);
        TranscribeAgainDialog* dialog = start(*viewer, 1, 1);
        QVERIFY(dialog);
        QSignalSpy ended(dialog, &TranscribeAgainDialog::ended);
        TranscriptEntry other = viewer->Segments->segment(1);
        other.endMs = 4000;
        viewer->Segments->replaceRows(1, 1, {other});
        QVERIFY(ended.wait(20000));
        QCOMPARE(m_dialogs.messages(),
                 QStringList{"The segments changed while the stretch was transcribed again: "
                             "nothing was replaced."});
        QCOMPARE(viewer->Segments->rowCount(), 3);
        QCOMPARE(viewer->Segments->text(1), QStringLiteral("Tow."));
    }
};

QTEST_MAIN(TestTranscribeAgain)
#include "test_transcribeagain.moc"
