// A transcription through the main window with the fake recognizer: the job's set-up and its
// questions, the run and its controls, the outcome, Stop, a close during a run, and a flood of
// output through the log.
#include "childprocesses.h"
#include "closeandquit.h"
#include "core/jobs/threadrule.h"
#include "core/jobs/transcriptionjob.h"
#include "core/transcripts/segmentmodel.h"
#include "platform/paths.h"
#include "platform/processorinfo.h"
#include "scopedenv.h"
#include "smalltmpfs.h"
#include "ui/viewer/mediaplayerpanel.h"
#include "ui/viewer/transcriptviewer.h"
#include "ui/viewer/transcriptviewers.h"
#include "windowfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QGroupBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QtEndian>

#include <csignal>
#include <functional>

namespace {

// What the fake recognizer's default job prints on standard output and writes per format.
const QByteArray kFakeStdout = "\n[00:00:00.000 --> 00:00:01.000]   text 1\n"
                               "[00:00:01.000 --> 00:00:02.000]   text 2\n\n";
QByteArray fakeTranscript(const QString& extension) {
    if (extension == ".srt")
        return "1\n00:00:00,000 --> 00:00:01,000\n text 1\n\n"
               "2\n00:00:01,000 --> 00:00:02,000\n text 2\n\n";
    if (extension == ".vtt")
        return "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\n text 1\n\n"
               "00:00:01.000 --> 00:00:02.000\n text 2\n\n";
    return " text 1\n text 2\n";
}
const QStringList kExtensions = {".srt", ".vtt", ".txt"};

const QString kUtf8Note = "N.B. Although this may not be the case, please note that the current "
                          "version is not able to process files with UTF8 characters in the name.";

// A silent 16 kHz two-channel PCM WAV of the given length.
QByteArray silentWav(double seconds) {
    const quint32 dataSize = quint32(16000 * seconds) * 4;
    QByteArray wav(44, '\0');
    char* h = wav.data();
    memcpy(h, "RIFF", 4);
    qToLittleEndian<quint32>(36 + dataSize, h + 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(2, h + 22);
    qToLittleEndian<quint32>(16000, h + 24);
    qToLittleEndian<quint32>(16000 * 4, h + 28);
    qToLittleEndian<quint16>(4, h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(dataSize, h + 40);
    return wav + QByteArray(int(dataSize), '\0');
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The recognizer processes this process has started and not yet reaped.
int childRecognizers() {
    return childProcesses("whisper");
}

} // namespace

class TestTranscribe : public QObject, protected WindowFixture {
    Q_OBJECT

    QString m_media;
    QString m_wav;
    Qt::CursorShape m_logCursor = Qt::ArrowCursor;

    QString temp() const { return native(m_folder->tempDir()); }
    QString tempBase(int counter = 0) const {
        return temp() + QStringLiteral("/whsp%1.tmp").arg(counter, 5, 10, QLatin1Char('0'));
    }
    QString finalBase(const QString& code = "it") const { return form()->outputBase + "-" + code; }
    QString argsFile() const { return m_folder->path("whisper-args.txt"); }
    QString ffmpegArgsFile() const { return m_folder->path("ffmpeg-args.txt"); }
    QList<QCheckBox*> formatBoxes() const { return {form()->cbSrt, form()->cbVtt, form()->cbTxt}; }

    // The media file loaded and converted by the fake converter into a folder of its own,
    // so that the transcriptions have the temporary folder to themselves.
    void prepareMedia() {
        m_media = native(m_folder->path("media/talk.mp3"));
        AppFolder::writeFile(m_media, "not really mp3");
        {
            const QString wavFolder = m_folder->path("wav");
            QDir().mkpath(wavFolder);
            const ScopedEnv temp("TEMP", native(wavFolder).toLocal8Bit());
            QVERIFY(load(m_media));
        }
        m_dialogs.clear();
        QFile::remove(ffmpegArgsFile());
        m_wav = form()->wavFile;
        QCOMPARE(form()->outputBase, paths::outputBase(m_media));
        QVERIFY(form()->ButtonTranscribe->isEnabled());
    }
    void setFormats(bool srt, bool vtt, bool txt) {
        form()->cbSrt->setChecked(srt);
        form()->cbVtt->setChecked(vtt);
        form()->cbTxt->setChecked(txt);
    }
    void writeOldTranscripts(const QString& code = "it") {
        for (const QString& ext : kExtensions)
            AppFolder::writeFile(finalBase(code) + ext, "old");
    }
    static void setScript(const QByteArray& script) {
        if (script.isEmpty())
            qunsetenv("FAKE_WHISPER_SCRIPT");
        else
            qputenv("FAKE_WHISPER_SCRIPT", script);
    }
    // The argument lists of every recognizer started, in order.
    QList<QStringList> recordedRuns() const {
        QList<QStringList> runs;
        const QString text = QString::fromUtf8(AppFolder::readFile(argsFile()));
        for (const QString& line : text.split('\n')) {
            if (line == "--- whisper")
                runs.append(QStringList());
            else if (!runs.isEmpty())
                runs.last().append(line);
        }
        for (QStringList& run : runs)
            if (!run.isEmpty() && run.last().isEmpty())
                run.removeLast();
        return runs;
    }
    QStringList leftoversInTemp(const QString& directory) const {
        return QDir(directory).entryList({"whsp*"}, QDir::Files);
    }

    // Presses Transcribe with the fake recognizer running the script (its default job when
    // empty) and waits until the window reports the job's end.
    bool transcribe(const QByteArray& script, const std::function<void()>& whileRunning = {}) {
        setScript(script);
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        form()->ButtonTranscribe->click();
        if (whileRunning)
            whileRunning();
        const bool done = QTest::qWaitFor([&] { return !ended.isEmpty(); }, 60000);
        QCoreApplication::processEvents(); // a second end would show up here
        return done && ended.size() == 1;
    }
    bool logHas(const QString& line) const { return log().contains(line); }
    void waitForStarted() {
        QTRY_VERIFY_WITH_TIMEOUT(logHas("started"), 30000);
        QVERIFY(form()->ButtonStopTranscribing->isEnabled());
    }

    void verifyRunning() {
        QVERIFY(form()->ButtonStopTranscribing->isEnabled());
        QVERIFY(!form()->ButtonTranscribe->isEnabled());
        QVERIFY(!form()->ButtonLoad->isEnabled());
        for (QCheckBox* box : formatBoxes())
            QVERIFY(!box->isEnabled());
        const QList<QWidget*> usableWhileRunning = {
            form()->cbTranslate,        form()->cbDiarize,   form()->RadioGroupModel,
            form()->RadioGroupLanguage, form()->ButtonClear, form()->ButtonCopyToClipboard,
            form()->ButtonAbout};
        for (QWidget* usable : usableWhileRunning)
            QVERIFY2(usable->isEnabled(), qPrintable(usable->objectName()));
        QCOMPARE(statusText(), QStringLiteral("Transcription in progress..."));
        // The busy cursor is the log's own; the rest of the window keeps its cursor.
        QCOMPARE(form()->MemoLog->viewport()->cursor().shape(), Qt::WaitCursor);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(form()->cursor().shape() != Qt::WaitCursor);
        QVERIFY(form()->ButtonStopTranscribing->cursor().shape() != Qt::WaitCursor);
        QVERIFY(form()->isBusy());
    }
    void verifyIdle() {
        QVERIFY(!form()->ButtonStopTranscribing->isEnabled());
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        QVERIFY(form()->ButtonLoad->isEnabled());
        for (QCheckBox* box : formatBoxes())
            QVERIFY(box->isEnabled());
        QCOMPARE(form()->MemoLog->viewport()->cursor().shape(), m_logCursor);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(form()->StatusBar->progressBar()->isHidden());
        QVERIFY(!form()->isBusy());
    }

private slots:
    void init() {
        setUp();
        m_folder->addModel("ggml-tiny.en.bin");
        m_folder->addModel("ggml-large-v1.bin");
        qputenv("TEMP", native(m_folder->tempDir()).toLocal8Bit());
        qputenv("FAKE_WHISPER_ARGS_FILE", argsFile().toLocal8Bit());
        qputenv("FAKE_FFMPEG_ARGS_FILE", ffmpegArgsFile().toLocal8Bit());
        qunsetenv("FAKE_WHISPER_SCRIPT");
        qunsetenv("FAKE_FFMPEG_SCRIPT");
        m_watched.onConfirm = nullptr;
        QVERIFY(start(QByteArray(), true));
        // The recognizer's own subtitles, byte for byte: these tests place them.
        form()->recognizerOptions.subtitleRules = false;
        m_logCursor = form()->MemoLog->viewport()->cursor().shape();
        prepareMedia();
    }
    void cleanup() {
        tearDown();
        m_folder.reset();
    }

    void outcome_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("pressStop");
        QTest::addColumn<QStringList>("lastLines");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QByteArray>("rawLog");
        const QStringList halted = {"", "Transcription halted"};
        QTest::newRow("0") << QByteArray("outputs;exit 0") << false
                           << QStringList{"Your file has been transcribed",
                                          "Written to FOLDER: talk-it.srt, talk-it.vtt, "
                                          "talk-it.txt, talk-it.out.txt (raw log)",
                                          "Open the transcript"}
                           << "Transcriptions ready" << true << kFakeStdout;
        QTest::newRow("2 by Stop")
            << QByteArray("outputs;stdout started\\n;sleep 30000;exit 0") << true << halted
            << "Transcription has been halted" << false << QByteArray("old raw log");
        // The error report comes on a line of its own, whatever came before it in the chunk.
        QTest::newRow("3 by the error watch")
            << QByteArray(
                   "outputs;stderr \\r\\nerror: failed to read audio\\r\\n;sleep 30000;exit 0")
            << false
            << QStringList{"There were errors processing your file", "error: failed to read audio",
                           "", kUtf8Note}
            << "File could not be transcribed" << false << QByteArray("old raw log");
        QTest::newRow("1") << QByteArray("outputs;exit 1") << false
                           << QStringList{"The transcription program ended with exit code 1"}
                           << "Transcription failed" << false << QByteArray("old raw log");
#ifdef Q_OS_UNIX
        // A model that makes the recognizer grow: for these few bytes of model and WAV the
        // limit is little more than a gigabyte.
        QTest::newRow("out of memory")
            << QByteArray("stdout started\\n;allocate 1100;exit 0") << false
            << QStringList{"The transcription program ran out of memory; the model file may be "
                           "damaged"}
            << "Transcription failed" << false << QByteArray("old raw log");
#endif
    }

    void outcome() {
        QFETCH(QByteArray, script);
        QFETCH(bool, pressStop);
        QFETCH(QStringList, lastLines);
        QFETCH(QString, status);
        QFETCH(bool, moved);
        QFETCH(QByteArray, rawLog);
        writeOldTranscripts();
        // Replaced, like the transcripts, only by the complete raw log of a run that ended well.
        AppFolder::writeFile(finalBase() + ".out.txt", "old raw log");
        m_dialogs.nextConfirm(true); // overwrite them
        QVERIFY(transcribe(script, [&] {
            if (!pressStop)
                return;
            waitForStarted();
            verifyRunning();
            QVERIFY(QFile::exists(tempBase())); // the output name is taken while the job runs
            form()->ButtonStopTranscribing->click();
        }));
        const QStringList lines = log();
        lastLines.replaceInStrings("FOLDER", native(m_folder->path("media")));
        QCOMPARE(lines.mid(lines.size() - lastLines.size()), lastLines);
        QCOMPARE(statusText(), status);
        for (const QString& ext : kExtensions)
            QCOMPARE(AppFolder::readFile(finalBase() + ext),
                     moved ? fakeTranscript(ext) : QByteArray("old"));
        QCOMPARE(AppFolder::readFile(finalBase() + ".out.txt"), rawLog);
        QCOMPARE(leftoversInTemp(temp()), QStringList());
        verifyIdle();
        QCOMPARE(childRecognizers(), 0);
    }

    // With the rules on, the recognizer adds its full JSON, the program writes the SRT and
    // the karaoke files from its words and drops the JSON; with "auto" the log and the status
    // bar name the language the recognizer detected.
    void subtitleRulesAndTheDetectedLanguage() {
        form()->recognizerOptions.subtitleRules = true;
        form()->recognizerOptions.formats.karaoke = true;
        form()->rbLangAuto->click();
        setFormats(true, false, false);
        QVERIFY(transcribe(QByteArray()));
        QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));
        const QStringList args = recordedRuns().last();
        QVERIFY2(args.contains("-osrt") && args.contains("-ojf"), qPrintable(args.join(' ')));
        const QString base = finalBase("auto");
        // The fake's two segments, " text 1" and " text 2", 200 ms apart, make one cue.
        QCOMPARE(AppFolder::readFile(base + ".srt"),
                 QByteArray("1\n00:00:00,100 --> 00:00:01,900\ntext 1 text 2\n\n"));
        QVERIFY(AppFolder::readFile(base + ".karaoke.ass").contains("{\\k40}text{\\k40} 1"));
        QVERIFY(AppFolder::readFile(base + ".karaoke.vtt").contains("text <00:00:00.500>1"));
        QVERIFY(!QFile::exists(base + ".json"));
        QCOMPARE(QDir(m_folder->tempDir()).entryList({"*.json"}, QDir::Files), QStringList());
        QVERIFY(log().contains("Detected language: English (en)"));
        QCOMPARE(form()->StatusBar->panelText(2), QStringLiteral("Language: English (en)"));
    }

    void theLogOffersTheTranscript_data() {
        QTest::addColumn<QString>("formats");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("offered"); // the extension; empty: no offer
        QTest::newRow("srt") << "srt,vtt,txt" << QByteArray() << ".srt";
        QTest::newRow("vtt") << "vtt" << QByteArray() << ".vtt";
        QTest::newRow("txt only: nothing to view") << "txt" << QByteArray() << "";
        QTest::newRow("failed") << "srt" << QByteArray("outputs;exit 1") << "";
    }

    void theLogOffersTheTranscript() {
        QFETCH(QString, formats);
        QFETCH(QByteArray, script);
        QFETCH(QString, offered);
        setFormats(formats.contains("srt"), formats.contains("vtt"), formats.contains("txt"));
        QVERIFY(transcribe(script));
        LogPanel* log = form()->MemoLog;
        if (offered.isEmpty()) {
            QCOMPARE(log->linkTargets(), QStringList());
            QVERIFY(log->lines().last() != "Open the transcript");
            return;
        }
        QCOMPARE(log->lines().last(), QStringLiteral("Open the transcript"));
        QCOMPARE(log->linkTargets(), QStringList{finalBase() + offered});
        // A click on the line opens the viewer on the transcript and its recording.
        QTextCursor line(log->document()->lastBlock());
        const QPoint onText = log->cursorRect(line).center() + QPoint(20, 0);
        QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, onText);
        const QList<TranscriptViewer*> viewers = form()->transcriptViewers()->windows();
        QCOMPARE(viewers.size(), 1);
        QCOMPARE(viewers.first()->transcriptPath(), finalBase() + offered);
        QCOMPARE(viewers.first()->Player->mediaPath(), m_media);
        QCOMPARE(viewers.first()->Segments->text(0), QStringLiteral("text 1"));
        // A second click brings the same window back; later lines are no link.
        QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, onText);
        QCOMPARE(form()->transcriptViewers()->windows().size(), 1);
        form()->ButtonClear->click();
        QCOMPARE(log->linkTargets(), QStringList());
        viewers.first()->close();
    }

    void stateWhileRunning() {
        setFormats(false, false, true);
        QVERIFY(transcribe("stdout started\\n;sleep 30000", [&] {
            waitForStarted();
            verifyRunning();
            // Copy takes what the log holds now; Clear empties it and the run goes on.
            form()->ButtonCopyToClipboard->click();
            QVERIFY(QGuiApplication::clipboard()->text().endsWith("started\n"));
            form()->ButtonClear->click();
            QVERIFY(log().isEmpty());
            QVERIFY(form()->ButtonStopTranscribing->isEnabled());
            form()->ButtonStopTranscribing->click();
        }));
        QCOMPARE(log(), (QStringList{"", "Transcription halted"}));
        verifyIdle();
    }

    void errorWatch_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("logEnd");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QByteArray>("rawLog");
        const QString errors = "There were errors processing your file\n";
        QTest::newRow("error: inside a line ends the child, no line recorded")
            << QByteArray("stderr whisper: error: inside a line\\r\\n;sleep 30000")
            << errors + "\n\n" + kUtf8Note << "File could not be transcribed" << QByteArray();
#ifdef Q_OS_WIN
        // Windows programs end their lines with CR LF; a lone LF stays inside the line.
        QTest::newRow("a lone LF runs on to CR LF")
            << QByteArray("stderr error: runs on\\nto here\\r\\nnext\\r\\n;sleep 30000")
            << errors + "error: runs on\nto here\n\n" + kUtf8Note << "File could not be transcribed"
            << QByteArray();
#else
        // Elsewhere they end them with LF, as whisper-cli does.
        QTest::newRow("LF ends the line")
            << QByteArray("stderr whisper_init: failed to open\\nerror: failed to initialize\\n"
                          "usage\\n;sleep 30000")
            << errors + "error: failed to initialize\n\n" + kUtf8Note
            << "File could not be transcribed" << QByteArray();
#endif
    }

    void errorWatch() {
        QFETCH(QByteArray, script);
        QFETCH(QString, logEnd);
        QFETCH(QString, status);
        QFETCH(QByteArray, rawLog);
        QVERIFY(transcribe(script));
        QVERIFY2(form()->MemoLog->text().endsWith(logEnd),
                 qPrintable(form()->MemoLog->text().right(300)));
        QCOMPARE(statusText(), status);
        // Standard error never reaches the raw log.
        QCOMPARE(AppFolder::readFile(finalBase() + ".out.txt"), rawLog);
        verifyIdle();
    }

    // The thread count of the recorded run: the automatic choice depends on how busy the
    // machine is at that moment, so only its range is checked.
    QString automaticThreads() const {
        const QList<QStringList> runs = recordedRuns();
        if (runs.isEmpty())
            return {};
        const QStringList& arguments = runs.last();
        const int at = arguments.indexOf("--threads");
        const int threads = at >= 0 ? arguments.value(at + 1).toInt() : 0;
        if (threads < 1 || threads > threadrule::kMostUseful ||
            threads > processorinfo::current().usableProcessors)
            return {};
        return QString::number(threads);
    }

    // A job that would write no transcript does not start, and the log says why.
    void noFormatDoesNotStart() {
        setFormats(false, false, false);
        form()->ButtonTranscribe->click();
        QVERIFY(!form()->isBusy());
        QVERIFY2(log().last().startsWith("No transcript format is chosen"),
                 qPrintable(log().last()));
        QVERIFY(statusText().startsWith("Transcription could not start"));
        QVERIFY(recordedRuns().isEmpty());
        QVERIFY(!QFile::exists(finalBase() + ".out.txt"));
        QVERIFY(form()->ButtonTranscribe->isEnabled());
    }

    void argumentString_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("translate");
        QTest::addColumn<bool>("diarize");
        QTest::addColumn<QString>("formats"); // of "srt vtt txt"
        QTest::addColumn<bool>("nameTaken");  // whsp00000.tmp is there already
        QTest::addColumn<int>("threads");     // the thread setting; 0: the automatic rule
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("custom model, Chinese, translate, diarize, VTT")
            << "rbModelCustom"
            << "rbLangCn" << true << true << "vtt" << false << 0
            << "whisper  --no-fallback  --language zh --model \"MODEL\" --output-file \"TEMP\" "
               "--threads THREADS -tr -di -ovtt \"WAV\""
            << QStringList{"--no-fallback", "--language", "zh",        "--model", "MODEL",
                           "--output-file", "TEMP",       "--threads", "THREADS", "-tr",
                           "-di",           "-ovtt",      "WAV"};
        QTest::newRow("base, Italian, all formats, first name taken")
            << "rbModelBase"
            << "rbLangIt" << false << false << "srt vtt txt" << true << 0
            << "whisper  --language it --model \"MODEL\" --output-file \"TEMP\" --threads THREADS "
               "-osrt -ovtt -otxt \"WAV\""
            << QStringList{"--language", "it",      "--model", "MODEL", "--output-file", "TEMP",
                           "--threads",  "THREADS", "-osrt",   "-ovtt", "-otxt",         "WAV"};
        QTest::newRow("tiny.en, English, SRT and TXT")
            << "rbModelTinyEn"
            << "rbLangEn" << false << false << "srt txt" << false << 0
            << "whisper  --language en --model \"MODEL\" --output-file \"TEMP\" --threads THREADS "
               "-osrt -otxt \"WAV\""
            << QStringList{"--language",    "en",    "--model",   "MODEL",
                           "--output-file", "TEMP",  "--threads", "THREADS",
                           "-osrt",         "-otxt", "WAV"};
        QTest::newRow("the thread setting overrides the rule")
            << "rbModelBase"
            << "rbLangIt" << false << false << "txt" << false << 3
            << "whisper  --language it --model \"MODEL\" --output-file \"TEMP\" --threads 3 -otxt "
               "\"WAV\""
            << QStringList{"--language", "it",        "--model", "MODEL", "--output-file",
                           "TEMP",       "--threads", "3",       "-otxt", "WAV"};
    }

    void argumentString() {
        QFETCH(QString, model);
        QFETCH(QString, language);
        QFETCH(bool, translate);
        QFETCH(bool, diarize);
        QFETCH(QString, formats);
        QFETCH(bool, nameTaken);
        QFETCH(int, threads);
        QFETCH(QString, logLine);
        QFETCH(QStringList, arguments);

        // A custom model with a blank in its path, outside the models folder.
        const QString custom = native(m_folder->path("my models/fine tuned.bin"));
        AppFolder::writeFile(custom, "custom");
        QString modelPath = native(m_folder->path("models/ggml-base.bin"));
        if (model == "rbModelCustom") {
            m_dialogs.nextOpenFile(custom);
            modelPath = custom;
        } else if (model == "rbModelTinyEn") {
            modelPath = native(m_folder->path("models/ggml-tiny.en.bin"));
        }
        form()->findChild<QRadioButton*>(model)->click();
        form()->findChild<QRadioButton*>(language)->click();
        form()->cbTranslate->setChecked(translate);
        form()->cbDiarize->setChecked(diarize);
        setFormats(formats.contains("srt"), formats.contains("vtt"), formats.contains("txt"));
        const QString code = arguments.at(arguments.indexOf("--language") + 1);
        writeOldTranscripts(code);
        AppFolder::writeFile(finalBase(code) + ".out.txt", "stale raw log");
        if (nameTaken)
            AppFolder::writeFile(tempBase(0), "someone else's");
        if (!formats.isEmpty())
            m_dialogs.nextConfirm(true); // transcripts exist: overwrite them
        form()->recognizerOptions.threads = threads;
        const QString base = tempBase(nameTaken ? 1 : 0);
        QString automatic;
        const auto fill = [&](QString text) {
            return text.replace("MODEL", modelPath)
                .replace("TEMP", base)
                .replace("WAV", m_wav)
                .replace("THREADS", automatic);
        };
        const int before = log().size();

        QVERIFY(transcribe(""));
        automatic = threads > 0 ? QString::number(threads) : automaticThreads();
        QVERIFY(!automatic.isEmpty());

        QStringList expectedLines = {"Language: " + code, "Model: " + form()->modelKey};
        // The silent WAV has the same samples in both channels, as a mono recording would.
        if (diarize)
            expectedLines << "Speaker diarization: activated"
                          << "Speaker diarization needs a stereo recording with one speaker per "
                             "channel; this file is mono, so speakers will not be told apart.";
        expectedLines << fill(logLine);
        QCOMPARE(log().mid(before, expectedLines.size()), expectedLines);
        QCOMPARE(form()->languageCode, code);
        QCOMPARE(form()->modelFile, modelPath);
        QStringList expectedArguments;
        for (const QString& argument : arguments)
            expectedArguments << fill(argument);
        QCOMPARE(recordedRuns(), QList<QStringList>{expectedArguments});
        // Only the formats asked for are replaced; the raw log is replaced all the same.
        QCOMPARE(m_dialogs.calls().size(), int(model == "rbModelCustom") + int(!formats.isEmpty()));
        for (const QString& ext : kExtensions)
            QCOMPARE(AppFolder::readFile(finalBase(code) + ext),
                     formats.contains(ext.mid(1)) ? fakeTranscript(ext) : QByteArray("old"));
        QCOMPARE(AppFolder::readFile(finalBase(code) + ".out.txt"), kFakeStdout);
        QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));
        // Only the job's own name is given back.
        QCOMPARE(leftoversInTemp(temp()), nameTaken ? QStringList{"whsp00000.tmp"} : QStringList());
    }

    void noModelChecked() {
        // The job goes on and leaves the empty model path to the recognizer.
        QRadioButton* checked = form()->rbModelBase;
        QVERIFY(checked->isChecked());
        checked->setAutoExclusive(false);
        checked->setChecked(false);
        checked->setAutoExclusive(true);
        setFormats(false, false, true);
        QVERIFY(transcribe("exit 0"));
        QVERIFY(logHas("Model: "));
        const QString threads = automaticThreads();
        QVERIFY(!threads.isEmpty());
        QVERIFY(logHas("whisper  --language it --model \"\" --output-file \"" + tempBase() +
                       "\" --threads " + threads + " -otxt \"" + m_wav + "\""));
        QCOMPARE(recordedRuns(),
                 (QList<QStringList>{{"--language", "it", "--model", "", "--output-file",
                                      tempBase(), "--threads", threads, "-otxt", m_wav}}));
        QCOMPARE(m_dialogs.calls().size(), 0);
        QCOMPARE(statusText(), QStringLiteral("Transcription failed: transcripts are missing"));
    }

    void compatibility_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("asks");
        QTest::newRow("tiny.en with English") << "rbModelTinyEn"
                                              << "rbLangEn"
                                              << "en" << false;
        QTest::newRow("base with Italian") << "rbModelBase"
                                           << "rbLangIt"
                                           << "it" << false;
        QTest::newRow("tiny.en with auto") << "rbModelTinyEn"
                                           << "rbLangAuto"
                                           << "auto" << true;
        QTest::newRow("base with English") << "rbModelBase"
                                           << "rbLangEn"
                                           << "en" << true;
        QTest::newRow("large-v1 with English") << "rbModelLargeV1"
                                               << "rbLangEn"
                                               << "en" << true;
        QTest::newRow("custom with English") << "rbModelCustom"
                                             << "rbLangEn"
                                             << "en" << true;
    }

    void compatibility() {
        QFETCH(QString, model);
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(bool, asks);
        if (model == "rbModelCustom") {
            const QString custom = native(m_folder->path("custom.bin"));
            AppFolder::writeFile(custom, "custom");
            m_dialogs.nextOpenFile(custom);
        }
        form()->findChild<QRadioButton*>(model)->click();
        form()->findChild<QRadioButton*>(language)->click();
        m_dialogs.clear();
        const QString key = form()->modelKey;
        const int before = log().size();
        QList<bool> boxesEnabledAtQuestion;
        m_watched.onConfirm = [&] {
            for (QCheckBox* box : formatBoxes())
                boxesEnabledAtQuestion << box->isEnabled();
        };

        if (asks) {
            // No: the job ends before anything is locked or created.
            m_dialogs.nextConfirm(false);
            QSignalSpy ended(form(), &TFormWhisper::jobEnded);
            form()->ButtonTranscribe->click();
            QCOMPARE(m_dialogs.calls().size(), 1);
            QCOMPARE(m_dialogs.calls().first().caption,
                     QStringLiteral("Model and language are not compatible"));
            QCOMPARE(m_dialogs.calls().first().text,
                     QStringLiteral("You have either chosen a multilingual model with English or "
                                    "a specific model for English and a different language. Do "
                                    "you want to continue anyway?"));
            QCOMPARE(boxesEnabledAtQuestion, (QList<bool>{true, true, true}));
            QCOMPARE(statusText(), QStringLiteral("Trascription has been canceled"));
            QCOMPARE(log().mid(before), (QStringList{"Language: " + code, "Model: " + key}));
            QVERIFY(!QFile::exists(finalBase(code) + ".out.txt"));
            QVERIFY(!QFile::exists(argsFile()));
            QCOMPARE(leftoversInTemp(temp()), QStringList());
            QCOMPARE(ended.size(), 0);
            verifyIdle();
            // Yes goes on with the job.
            m_dialogs.clear();
            m_dialogs.nextConfirm(true);
        }
        QVERIFY(transcribe(""));
        QCOMPARE(m_dialogs.calls().size(), asks ? 1 : 0);
        QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));
        for (const QString& ext : kExtensions)
            QCOMPARE(AppFolder::readFile(finalBase(code) + ext), fakeTranscript(ext));
        QCOMPARE(AppFolder::readFile(finalBase(code) + ".out.txt"), kFakeStdout);
    }

    void overwriteQuestionWithOnlyTxt_data() {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }

    void overwriteQuestionWithOnlyTxt() {
        QFETCH(bool, overwrite);
        setFormats(false, false, true);
        AppFolder::writeFile(finalBase() + ".srt", "old");
        QList<bool> boxesEnabledAtQuestion;
        m_watched.onConfirm = [&] {
            for (QCheckBox* box : formatBoxes())
                boxesEnabledAtQuestion << box->isEnabled();
        };
        m_dialogs.nextConfirm(overwrite);
        QVERIFY(transcribe(""));

        QCOMPARE(m_dialogs.calls().size(), 1);
        QCOMPARE(m_dialogs.calls().first().caption, QStringLiteral("Confirm?"));
        QCOMPARE(m_dialogs.calls().first().text,
                 QStringLiteral("Subtitle files already exist for this audio: do you want to "
                                "overwrite them?"));
        QCOMPARE(boxesEnabledAtQuestion, (QList<bool>{false, false, false}));
        QCOMPARE(AppFolder::readFile(finalBase() + ".srt"), QByteArray("old"));
        if (overwrite) {
            const QList<QStringList> runs = recordedRuns();
            QCOMPARE(runs.size(), 1);
            QVERIFY(runs.first().contains("-otxt"));
            QVERIFY(!runs.first().contains("-osrt"));
            QVERIFY(!runs.first().contains("-ovtt"));
            QCOMPARE(AppFolder::readFile(finalBase() + ".txt"), fakeTranscript(".txt"));
            QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));
        } else {
            QCOMPARE(statusText(), QStringLiteral("Transcription has been canceled"));
            QVERIFY(!QFile::exists(argsFile()));
            QVERIFY(!QFile::exists(finalBase() + ".txt"));
            QVERIFY(!QFile::exists(finalBase() + ".out.txt"));
        }
        QCOMPARE(leftoversInTemp(temp()), QStringList());
        verifyIdle();
    }

    void floodKeepsTheWindowResponsive() {
        setFormats(false, false, true);
        constexpr qsizetype floodSize = 6000000;
        QStringList chunks;
        QList<qsizetype> chunksAtTick;
        qsizetype chunksAtClear = -1;
        // A zero timer runs whenever the window gets control; during the flood it records how
        // far the output has come and clicks Clear once.
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (chunks.isEmpty() || !form()->ButtonStopTranscribing->isEnabled())
                return;
            chunksAtTick << chunks.size();
            if (chunksAtClear < 0) {
                chunksAtClear = chunks.size();
                QTest::mouseClick(form()->ButtonClear, Qt::LeftButton);
            }
        });
        int textChanges = 0;
        connect(form()->MemoLog, &QPlainTextEdit::textChanged, this, [&] { ++textChanges; });
        QVERIFY(transcribe("flood " + QByteArray::number(floodSize) + ";outputs;exit 0", [&] {
            auto* job = form()->findChild<TranscriptionJob*>();
            QVERIFY(job);
            connect(job, &TranscriptionJob::output, this,
                    [&](const QString& chunk) { chunks << chunk; });
            ticker.start();
        }));
        ticker.stop();

        // The window got control many times while the output was still coming.
        QVERIFY(chunksAtClear > 0 && chunksAtClear < chunks.size());
        QList<qsizetype> midFlood;
        for (qsizetype seen : chunksAtTick)
            if (seen < chunks.size() && !midFlood.contains(seen))
                midFlood << seen;
        QVERIFY2(midFlood.size() >= 2, qPrintable(QString::number(midFlood.size())));

        // Every byte arrived: in the raw log, and in chunks of at most 2048 bytes for the log;
        // the transcript's own lines follow the flood.
        const QByteArray line = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\n";
        QByteArray expected = line.repeated(floodSize / line.size() + 1);
        expected.truncate(floodSize);
        QCOMPARE(AppFolder::readFile(finalBase() + ".out.txt"), expected + kFakeStdout);
        qsizetype delivered = 0;
        for (const QString& chunk : chunks) {
            QVERIFY(chunk.size() <= 2048);
            delivered += chunk.size();
        }
        // Standard error comes in chunks of its own.
        QVERIFY(delivered >= floodSize + kFakeStdout.size());
        // The chunks reach the text in batches, not one update each.
        QVERIFY2(textChanges * 4 < chunks.size(), qPrintable(QString::number(textChanges)));
        // What the log shows is the end of what came after Clear, in order; a log that keeps
        // only its newest lines may say so in a first line of its own.
        const QString all = chunks.mid(chunksAtClear).join('\n') +
                            "\nYour file has been transcribed\n" +
                            QString("Written to %1: talk-it.txt, talk-it.out.txt (raw log)")
                                .arg(native(m_folder->path("media")));
        const QString shown = form()->MemoLog->text();
        QVERIFY(shown.size() > chunks.last().size());
        QVERIFY2(all.endsWith(shown) || all.endsWith(shown.mid(shown.indexOf('\n') + 1)),
                 qPrintable(shown.left(200)));
        verifyIdle();
    }

    void movesAcrossFileSystems() {
        QTemporaryDir other(QStringLiteral("/dev/shm/varundo-XXXXXX"));
        if (!other.isValid() ||
            QStorageInfo(other.path()).rootPath() == QStorageInfo(m_media).rootPath())
            QSKIP("no second file system for the temporary folder");
        qputenv("TEMP", native(other.path()).toLocal8Bit());
        writeOldTranscripts();
        m_dialogs.nextConfirm(true);
        QVERIFY(transcribe(""));
        QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));
        for (const QString& ext : kExtensions)
            QCOMPARE(AppFolder::readFile(finalBase() + ext), fakeTranscript(ext));
        QCOMPARE(leftoversInTemp(other.path()), QStringList());
    }

    // The media folder's disk is full: the new transcripts cannot be copied there, the old
    // ones stay whole, and the job ends as failed, naming each transcript.
    void fullMediaDiskKeepsTheOldTranscripts() {
        SmallTmpfs disk(64);
        if (!disk.isMounted())
            QSKIP("mounting a file system needs root on Linux");
        form()->outputBase = native(disk.path("talk"));
        writeOldTranscripts();
        disk.fill();
        m_dialogs.nextConfirm(true);
        QVERIFY(transcribe(""));
        for (const QString& ext : kExtensions)
            QCOMPARE(AppFolder::readFile(finalBase() + ext), QByteArray("old"));
        QCOMPARE(statusText(), QStringLiteral("Transcription failed: transcripts are missing"));
        for (const char* label : {"SRT", "VTT", "TXT"})
            QVERIFY(log()
                        .filter(QStringLiteral("The %1 transcript could not be moved").arg(label))
                        .size() == 1);
        disk.freeSpace();
        verifyIdle();
    }

    // The temporary folder filled up while the recognizer wrote: it printed its text but
    // left empty transcripts, which it does not report.
    void emptyTranscriptsAfterTextKeepTheOldOnes() {
        writeOldTranscripts();
        m_dialogs.nextConfirm(true);
        QByteArray script = "stdout " + kFakeStdout.toPercentEncoding(" [>-:.]") + ";";
        script.replace('%', "\\x");
        for (const QString& ext : kExtensions)
            script += "write " + tempBase().toUtf8() + ext.toUtf8() + ";";
        QVERIFY(transcribe(script + "exit 0"));
        for (const QString& ext : kExtensions)
            QCOMPARE(AppFolder::readFile(finalBase() + ext), QByteArray("old"));
        QCOMPARE(statusText(), QStringLiteral("Transcription failed: transcripts are missing"));
        QVERIFY(!logHas("Your file has been transcribed"));
        // Each is named, and kept where the log says, after the job and after the close.
        const QStringList lines = log().filter("transcript was not written completely");
        QCOMPARE(lines.size(), 3);
        const QString marker = "; it is kept as ";
        QStringList kept;
        for (const QString& line : lines)
            kept << line.mid(line.indexOf(marker) + marker.size());
        for (const QString& file : kept)
            QVERIFY2(QFile::exists(file), qPrintable(file));
        form()->close();
        m_windows.reset();
        QVERIFY(start());
        for (const QString& file : kept)
            QVERIFY2(QFile::exists(file), qPrintable(file));
    }

    // The checked model's file has gone since start-up: the job does not start, and the
    // status says which model is missing.
    void missingModelFileDoesNotStart() {
        QVERIFY(QFile::remove(m_folder->path("models/ggml-base.bin")));
        QVERIFY(form()->rbModelBase->isChecked());
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        form()->ButtonTranscribe->click();
        QCOMPARE(statusText(), QStringLiteral("Transcription could not start: the base model is "
                                              "missing"));
        QVERIFY(log().last().contains("ggml-base.bin is missing"));
        QVERIFY(recordedRuns().isEmpty());
        QVERIFY(!form()->isBusy());
        QVERIFY(form()->ButtonTranscribe->isEnabled());
    }

    void failedStart_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << "whisper" << false;
        QTest::newRow("not executable") << "whisper" << true;
    }

    void failedStart() {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        // The recognizer found at start-up has gone, or is no program any more.
        const QString program = form()->whisperExe;
        QVERIFY(QFile::remove(program));
        if (exists)
            AppFolder::writeFile(program, "not a program");
        setFormats(false, false, true);
        QVERIFY(transcribe(""));
        const QStringList reports = m_dialogs.errorReports();
        QCOMPARE(reports.size(), 1);
        const QString prefix = "Failed to execute " + program + " : ";
        QVERIFY2(reports.first().startsWith(prefix) && reports.first().size() > prefix.size(),
                 qPrintable(reports.first()));
        // No outcome of its own: the start line is the last one.
        QVERIFY(log().last().startsWith(name + "  --language it --model "));
        QCOMPARE(statusText(), QStringLiteral("Transcription failed"));
        QVERIFY(!QFile::exists(finalBase() + ".out.txt"));
        verifyIdle();
    }

    void rawLogThatCannotBePlaced() {
        // Nothing can be created under the raw log's name: like a transcript that cannot be
        // placed, it is kept in the temporary folder, the log says where, and the job fails.
        QVERIFY(QDir().mkpath(finalBase() + ".out.txt"));
        QVERIFY(transcribe(""));
        QCOMPARE(m_dialogs.calls().size(), 0);
        QCOMPARE(statusText(), QStringLiteral("Transcription failed: transcripts are missing"));
        for (const QString& ext : kExtensions)
            QCOMPARE(AppFolder::readFile(finalBase() + ext), fakeTranscript(ext));
        const QString kept = native(temp() + "/" + QFileInfo(finalBase()).fileName() + ".out.txt");
        QCOMPARE(AppFolder::readFile(kept), kFakeStdout);
        QVERIFY2(log().contains("The raw log could not be moved to " + native(finalBase()) +
                                ".out.txt: " + "Is a directory; it is kept as " + kept),
                 qPrintable(log().join('\n')));
        verifyIdle();
    }

    void progressBar_data() {
        QTest::addColumn<QByteArray>("wav");
        QTest::addColumn<int>("percent"); // -1: no bar
        QTest::newRow("two of four seconds") << silentWav(4.0) << 50;
        QTest::newRow("length unknown") << QByteArray("not a WAV file") << -1;
    }

    void progressBar() {
        QFETCH(QByteArray, wav);
        QFETCH(int, percent);
        AppFolder::writeFile(m_wav, wav);
        setFormats(false, false, true);
        QProgressBar* bar = form()->StatusBar->progressBar();
        QList<int> values;
        connect(bar, &QProgressBar::valueChanged, this, [&](int value) { values << value; });
        QVERIFY(transcribe("segments 2 0;stdout no timestamps here\\n;stdout [00:00:0\\n;"
                           "stdout started\\n;sleep 30000",
                           [&] {
                               waitForStarted();
                               if (percent < 0) {
                                   QVERIFY(bar->isHidden());
                               } else {
                                   QTRY_COMPARE(bar->value(), percent);
                                   QVERIFY(!bar->isHidden());
                                   QVERIFY2(bar->text().endsWith(" left"), qPrintable(bar->text()));
                               }
                               form()->ButtonStopTranscribing->click();
                           }));
        // Only what the segments have shown, never more; reset at the end.
        for (int value : values)
            QVERIFY2(value == -1 || value == 0 || value == 25 || value == 50,
                     qPrintable(QString::number(value)));
        QCOMPARE(bar->value(), bar->minimum() - 1);
        verifyIdle();
    }

    void noSecondJobWhileRunning() {
        const QString other = native(m_folder->path("media/other.mp3"));
        AppFolder::writeFile(other, "another file");
        setFormats(false, false, true);
        QVERIFY(transcribe("stdout started\\n;sleep 30000", [&] {
            waitForStarted();
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(other)});
            QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(form(), &drop);
            form()->ButtonLoadClick();
            form()->ButtonTranscribeClick();
            QCOMPARE(m_dialogs.calls().size(), 0);
            QCOMPARE(form()->mediaFile, m_media);
            QVERIFY(!QFile::exists(ffmpegArgsFile()));
            QCOMPARE(recordedRuns().size(), 1);
            QCOMPARE(form()->findChildren<TranscriptionJob*>().size(), 1);
            QVERIFY(!form()->ButtonTranscribe->isEnabled());
            QVERIFY(form()->ButtonStopTranscribing->isEnabled());
            form()->ButtonStopTranscribing->click();
        }));
        QCOMPARE(log().mid(log().size() - 2), (QStringList{"", "Transcription halted"}));
        QCOMPARE(recordedRuns().size(), 1);
        verifyIdle();
    }

    void closeDuringRun_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("ends when asked") << QByteArray("stdout started\\n;sleep 30000");
        QTest::newRow("ignores the request")
            << QByteArray("ignore-term;stdout started\\n;sleep 30000");
    }

    void closeDuringRun() {
        QFETCH(QByteArray, script);
        setFormats(false, false, true);
        setScript(script);
        form()->ButtonTranscribe->click();
        waitForStarted();
        // The close waits for the child; once it has ended the window closes and the
        // application quits as after any close.
        bool closedAtOnce = true;
        QCOMPARE(closeAndRunUntilQuit(form(), closedAtOnce), 0);
        QVERIFY(!closedAtOnce);
        QVERIFY(!form()->isVisible());
        QCOMPARE(childRecognizers(), 0);
        QCOMPARE(log().mid(log().size() - 2), (QStringList{"", "Transcription halted"}));
        // FormClose ran: the settings are saved and the WAV is gone.
        QVERIFY(AppFolder::readFile(m_folder->settingsFile()).contains("[user settings]"));
        QVERIFY(!QFile::exists(m_wav));
        QVERIFY(!form()->isBusy());
    }
};

QTEST_MAIN(TestTranscribe)
#include "test_transcribe.moc"
