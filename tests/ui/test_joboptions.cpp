// The settings window's options in a job of the main window, with the fake recognizer: their
// arguments, the checks that keep a job from starting, the extra transcript formats, the
// output folder, the folder opened when the transcripts are ready and the mono warning.
#include "platform/commandline.h"
#include "platform/paths.h"
#include "readonlyfolder.h"
#include "testfiles.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kMonoWarning = "Speaker diarization needs a stereo recording with one speaker per "
                             "channel; this file is mono, so speakers will not be told apart.";
const QStringList kAllExtensions = {".srt", ".vtt", ".txt", ".json", ".csv", ".lrc"};

class RecordingDesktop final : public Desktop {
public:
    QStringList opened;
    bool openFolder(const QString& folder) override {
        opened << folder;
        return true;
    }
};

// Two seconds of 16 kHz two-channel audio; the right channel differs from the left when
// stereo is true.
QByteArray twoChannelWav(bool stereo) {
    const int frames = 32000;
    QByteArray wav = testfiles::wavHeader(16000, 2, quint32(frames) * 4);
    QByteArray samples(frames * 4, '\0');
    if (stereo)
        samples[frames * 2 + 2] = 1;
    return wav + samples;
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

class TestJobOptions : public QObject, public WindowFixture {
    Q_OBJECT

    RecordingDesktop m_desktop;
    QString m_media;

    QString argsFile() const { return m_folder->path("whisper-args.txt"); }
    QString besideMedia(const QString& extension) const {
        return form()->outputBase + "-it" + extension;
    }
    QString inFolder(const QString& folder, const QString& extension) const {
        return native(folder + "/talk-it" + extension);
    }
    QString outFolder() const { return native(m_folder->path("out")); }

    void prepareMedia(const QByteArray& wav) {
        m_media = native(m_folder->path("media/talk.mp3"));
        AppFolder::writeFile(m_media, "not really mp3");
        const QString wavFile = native(m_folder->tempDir() + "/prepared.out.wav");
        AppFolder::writeFile(wavFile, wav);
        form()->mediaFile = m_media;
        form()->wavFile = wavFile;
        form()->outputBase = paths::outputBase(m_media);
        form()->ButtonTranscribe->setEnabled(true);
    }
    bool transcribe(const QByteArray& script = QByteArray()) {
        if (script.isEmpty())
            qunsetenv("FAKE_WHISPER_SCRIPT");
        else
            qputenv("FAKE_WHISPER_SCRIPT", script);
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        form()->ButtonTranscribe->click();
        // A job that does not start ends inside the click.
        return !form()->isBusy() || waitForJobEnd(ended);
    }
    bool recognizerStarted() const { return QFile::exists(argsFile()); }
    QStringList recordedArguments() const {
        QStringList lines = QString::fromUtf8(AppFolder::readFile(argsFile())).split('\n');
        lines.removeFirst(); // "--- whisper"
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // The job said why it did not start, and left nothing behind.
    void verifyNotStarted(const QString& reason) {
        QVERIFY2(log().last().contains(reason), qPrintable(log().last()));
        const QString prefix = QStringLiteral("Transcription could not start. ");
        QVERIFY2(statusText().startsWith(prefix) && log().contains(statusText().mid(prefix.size())),
                 qPrintable(statusText()));
        // Too long for the panel: cut there, whole in its tooltip.
        QLabel* panel = form()->StatusBar->panel(0);
        QVERIFY2(panel->text().endsWith(QChar(0x2026)), qPrintable(panel->text()));
        QCOMPARE(panel->toolTip(), statusText());
        QVERIFY(!recognizerStarted());
        QVERIFY(!QFile::exists(besideMedia(".out.txt")));
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        QVERIFY(form()->cbTxt->isEnabled());
        QVERIFY(!form()->isBusy());
    }

private slots:
    void init() {
        setUp();
        QDir().mkpath(m_folder->path("out"));
        qputenv("TEMP", native(m_folder->tempDir()).toLocal8Bit());
        qputenv("FAKE_WHISPER_ARGS_FILE", argsFile().toLocal8Bit());
        m_desktop.opened.clear();
        QVERIFY(start());
        form()->setDesktop(&m_desktop);
        form()->rbModelBase->click();
        prepareMedia(twoChannelWav(false));
    }
    void cleanup() { tearDown(); }

    // Every option in one job: the logged string carries the pieces after the formats and
    // before the WAV, and the child gets what the splitting rule makes of it.
    void optionsReachTheRecognizer() {
        m_folder->addModel("ggml-silero-v6.2.0.bin", "vad");
        RecognizerOptions& options = form()->recognizerOptions;
        options.voiceActivityDetection = true;
        options.avoidRepetition = true;
        options.vocabulary = "Varundo, Rossi";
        options.formats.json = true;
        form()->cbSrt->setChecked(false);
        form()->cbVtt->setChecked(false);
        QVERIFY(transcribe());
        const QString vadModel = native(m_folder->path("models/ggml-silero-v6.2.0.bin"));
        const QString expectedTail = " -otxt -oj --vad --vad-model \"" + vadModel +
                                     "\" --max-context 0 --entropy-thold 2.8 --suppress-nst "
                                     "--prompt \"Varundo, Rossi\" --carry-initial-prompt \"" +
                                     form()->wavFile + "\"";
        const qsizetype at = log().indexOf(QRegularExpression("^whisper  --language it .*"));
        QVERIFY(at >= 0);
        const QString logged = log().at(at);
        QVERIFY2(logged.endsWith(expectedTail), qPrintable(logged));
        QCOMPARE(recordedArguments(), commandline::splitArguments(logged.mid(8)));
        QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));
        QVERIFY(QFile::exists(besideMedia(".json")));
    }

    void skipSilenceWithoutItsModel() {
        form()->recognizerOptions.voiceActivityDetection = true;
        QVERIFY(transcribe());
        verifyNotStarted("ggml-silero-v6.2.0.bin");
        QVERIFY(log().last().contains("\"Models\u2026\""));
    }

    void unusableOutputFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "gone"
                                 << "does not exist";
        QTest::newRow("read-only") << "out"
                                   << "is not writable";
    }

    void unusableOutputFolder() {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        ReadOnlyFolder locked(m_folder->path("out"));
        if (folder == "out" && !locked.isReadOnly())
            QSKIP("this file system cannot make a folder read-only for this user");
        form()->recognizerOptions.outputDirectory = native(m_folder->path(folder));
        QVERIFY(transcribe());
        verifyNotStarted(native(m_folder->path(folder)) + " " + reason);
    }

    // The transcripts and the raw log go to the chosen folder, under the media's name, and
    // that folder is opened once they are ready.
    void transcriptsInTheOutputFolder() {
        form()->recognizerOptions.outputDirectory = outFolder();
        form()->recognizerOptions.openFolderWhenDone = true;
        form()->recognizerOptions.formats.csv = true;
        QVERIFY(transcribe());
        QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));
        for (const QString extension : {".srt", ".vtt", ".txt", ".csv", ".out.txt"}) {
            QVERIFY2(QFile::exists(inFolder(outFolder(), extension)), qPrintable(extension));
            QVERIFY(!QFile::exists(besideMedia(extension)));
        }
        QVERIFY(AppFolder::readFile(inFolder(outFolder(), ".out.txt")).contains("text 2"));
        QCOMPARE(m_desktop.opened, QStringList{outFolder()});
    }

    void openFolderNextToTheMediaOnlyOnSuccess() {
        form()->recognizerOptions.openFolderWhenDone = true;
        QVERIFY(transcribe("outputs;exit 3"));
        QCOMPARE(m_desktop.opened, QStringList());
        QVERIFY(transcribe());
        QCOMPARE(m_desktop.opened, QStringList{paths::directoryOf(m_media)});
    }

    // The extra formats follow the rules of the others: placed when written, reported and
    // counted as a failure when requested and not written (the old file kept), and the
    // question before existing transcripts are replaced covers them.
    void extraFormats() {
        RecognizerOptions& options = form()->recognizerOptions;
        options.formats.json = options.formats.csv = options.formats.lrc = true;
        QVERIFY(transcribe());
        QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));
        QVERIFY(AppFolder::readFile(besideMedia(".json")).contains("\"text\": \" text 2\""));
        QVERIFY(AppFolder::readFile(besideMedia(".csv")).startsWith("start,end,text\n"));
        QVERIFY(AppFolder::readFile(besideMedia(".lrc")).contains("[00:01.00] text 2"));
        // No temporary transcript stays behind.
        QCOMPARE(QDir(m_folder->tempDir()).entryList({"whsp*"}, QDir::Files), QStringList());

        for (const QString& extension : kAllExtensions)
            QFile::remove(besideMedia(extension));
        AppFolder::writeFile(besideMedia(".json"), "old json");
        m_dialogs.nextConfirm(true); // only the JSON exists: the question is still asked
        const QString temp = native(m_folder->tempDir() + "/whsp00000.tmp");
        QVERIFY(
            transcribe("outputs;write \"" + (temp + ".txt").toLocal8Bit() + "\" x text 2;exit 0"));
        QCOMPARE(m_dialogs.calls().last().caption, QStringLiteral("Confirm?"));
        QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));

        // The recognizer writes every format but the JSON.
        options.formats.csv = options.formats.lrc = false;
        m_dialogs.nextConfirm(true);
        QVERIFY(transcribe("write \"" + (temp + ".txt").toLocal8Bit() +
                           "\" new txt;stdout done\\n;exit 0"));
        QVERIFY(log().contains("The JSON transcript was not written"));
        QCOMPARE(statusText(), QStringLiteral("Transcription failed: transcripts are missing"));
        QCOMPARE(AppFolder::readFile(besideMedia(".txt")), QByteArray("new txt"));
        QVERIFY(AppFolder::readFile(besideMedia(".json")).contains("text 2"));
    }

    // With the transcripts going elsewhere, a media file on a read-only medium can be loaded
    // and transcribed; next to it, it cannot, also when the folder is changed back to "next
    // to the media" after the load.
    void readOnlyMediaFolder() {
        const QString media = native(m_folder->path("cd/talk.mp3"));
        AppFolder::writeFile(media, "not really mp3");
        ReadOnlyFolder locked(m_folder->path("cd"));
        if (!locked.isReadOnly())
            QSKIP("this file system cannot make a folder read-only for this user");
        form()->ButtonTranscribe->setEnabled(false);
        QVERIFY(load(media));
        QCOMPARE(m_dialogs.messages(),
                 QStringList{"The folder containing your media file is not writable"});
        form()->recognizerOptions.outputDirectory = outFolder();
        QVERIFY(load(media));
        QCOMPARE(m_dialogs.messages().size(), 1);
        QCOMPARE(form()->mediaFile, media);
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        QVERIFY(transcribe());
        QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));
        QVERIFY(QFile::exists(inFolder(outFolder(), ".txt")));

        QFile::remove(argsFile());
        form()->recognizerOptions.outputDirectory.clear();
        QVERIFY(transcribe());
        verifyNotStarted("The folder containing your media file is not writable");
    }

    void monoWarning_data() {
        QTest::addColumn<bool>("stereo");
        QTest::addColumn<bool>("diarize");
        QTest::addColumn<bool>("warned");
        QTest::newRow("mono, diarized") << false << true << true;
        QTest::newRow("true stereo, diarized") << true << true << false;
        QTest::newRow("mono, not diarized") << false << false << false;
    }

    void monoWarning() {
        QFETCH(bool, stereo);
        QFETCH(bool, diarize);
        QFETCH(bool, warned);
        prepareMedia(twoChannelWav(stereo));
        form()->cbDiarize->setChecked(diarize);
        QVERIFY(transcribe());
        QCOMPARE(log().count(kMonoWarning), warned ? 1 : 0);
        // The job still runs as before.
        QCOMPARE(statusText(), QStringLiteral("Transcriptions ready"));
        QCOMPARE(recordedArguments().contains("-di"), diarize);
    }
};

QTEST_MAIN(TestJobOptions)
#include "test_joboptions.moc"
