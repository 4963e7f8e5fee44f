// varundo --transcribe, run as a separate process without a display: exit statuses, the
// existing-transcripts options, missing transcripts, usage errors, the saved choices (the
// settings file is never written), progress lines, and Ctrl-C leaving no child behind.
#include "appfolder.h"
#include "core/devices/gpudevice.h"
#include "support/programrun.h"
#include "support/smalltmpfs.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

const QStringList kExtensions = {".srt", ".vtt", ".txt"};
const QByteArray kEndless = "segments 1 0;sleep 60000;outputs;exit 0";

using Result = ProgramRun;

} // namespace

class TestCli : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFolder> m_folder;

    QString media(const QString& name) const {
        const QString path = m_folder->path("media/" + name);
        if (!QFile::exists(path))
            AppFolder::writeFile(path, "media");
        return path;
    }
    QString transcript(const QString& name, const QString& ext, const QString& code = "it") const {
        return m_folder->path("media/" + name + "-" + code + ext);
    }
    QString argsFile() const { return m_folder->path("args.txt"); }

    void setUp(QProcess& process, const QMap<QString, QString>& extra) const {
        QProcessEnvironment env = headlessEnvironment(
            QFileInfo(m_folder->settingsFile()).path() + "/..", m_folder->tempDir());
        env.insert("FAKE_ARGS_FILE", argsFile());
        env.remove("FAKE_WHISPER_SCRIPT");
        env.remove("FAKE_FFMPEG_SCRIPT");
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_folder->root());
    }

    Result run(const QStringList& arguments, const QMap<QString, QString>& extra = {}) const {
        QProcess process;
        setUp(process, extra);
        return runToEnd(process, VARUNDO_PROGRAM, arguments);
    }

    // The whisper arguments of each run, from the fakes' record.
    QList<QStringList> whisperRuns() const {
        QList<QStringList> runs;
        bool inWhisper = false;
        for (const QString& line : QString::fromUtf8(AppFolder::readFile(argsFile())).split('\n')) {
            if (line.startsWith("--- ")) {
                inWhisper = line == "--- whisper";
                if (inWhisper)
                    runs.append(QStringList());
            } else if (inWhisper && !line.isEmpty()) {
                runs.last().append(line);
            }
        }
        return runs;
    }

    static QList<qint64> childrenOf(qint64 pid) {
        QList<qint64> children;
        const QByteArray text =
            AppFolder::readFile(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
        for (const QByteArray& part : text.split(' '))
            if (!part.trimmed().isEmpty())
                children << part.trimmed().toLongLong();
        return children;
    }

private slots:
    void init() {
        m_folder = std::make_unique<AppFolder>();
        m_folder->addStandardLayout();
        QDir().mkpath(m_folder->path("media"));
    }
    void cleanup() { m_folder.reset(); }

    void outcomes_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("whisperScript");
        QTest::addColumn<bool>("oldTranscript"); // one-it.txt exists beforehand
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines"); // standard output
        QTest::addColumn<QByteArray>("oneTxt");

        const QByteArray fresh = " text 1\n text 2\n";
        QTest::newRow("all done")
            << QStringList() << QByteArray() << false << 0
            << QStringList{"File 1 of 2: one.mp3",
                           "one.mp3: done: one-it.srt, one-it.vtt, one-it.txt",
                           "File 2 of 2: two.mp3",
                           "two.mp3: done: two-it.srt, two-it.vtt, two-it.txt",
                           "2 of 2 files transcribed"}
            << fresh;
        QTest::newRow("missing transcripts")
            << QStringList{"--formats", "txt"} << QByteArray("exit 0") << false << 1
            << QStringList{"File 1 of 2: one.mp3",
                           "one.mp3: failed: The TXT transcript was not written",
                           "File 2 of 2: two.mp3",
                           "two.mp3: failed: The TXT transcript was not written",
                           "0 of 2 files transcribed, 2 failed"}
            << QByteArray();
        QTest::newRow("existing, no option")
            << QStringList() << QByteArray() << true << 1
            << QStringList{"File 1 of 2: one.mp3", "one.mp3: failed: its transcripts exist already",
                           "File 2 of 2: two.mp3",
                           "two.mp3: done: two-it.srt, two-it.vtt, two-it.txt",
                           "1 of 2 files transcribed, 1 failed"}
            << QByteArray("old");
        QTest::newRow("skip existing")
            << QStringList{"--skip-existing"} << QByteArray() << true << 0
            << QStringList{"File 1 of 2: one.mp3",
                           "one.mp3: skipped: its transcripts exist already",
                           "File 2 of 2: two.mp3",
                           "two.mp3: done: two-it.srt, two-it.vtt, two-it.txt",
                           "1 of 2 files transcribed, 1 skipped"}
            << QByteArray("old");
        QTest::newRow("overwrite")
            << QStringList{"--overwrite"} << QByteArray() << true << 0
            << QStringList{"File 1 of 2: one.mp3",
                           "one.mp3: done: one-it.srt, one-it.vtt, one-it.txt",
                           "File 2 of 2: two.mp3",
                           "two.mp3: done: two-it.srt, two-it.vtt, two-it.txt",
                           "2 of 2 files transcribed"}
            << fresh;
    }
    void outcomes() {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, whisperScript);
        QFETCH(bool, oldTranscript);
        if (oldTranscript)
            AppFolder::writeFile(transcript("one", ".txt"), "old");
        QMap<QString, QString> env;
        if (!whisperScript.isEmpty())
            env.insert("FAKE_WHISPER_SCRIPT", whisperScript);
        // A relative file name is taken from the folder the program was started in.
        media("two.mp3");
        const Result result = run(QStringList{"--transcribe"} + options +
                                      QStringList{media("one.mp3"), "../app/media/two.mp3"},
                                  env);
        QTEST(result.exitCode, "exitCode");
        QTEST(result.out.split('\n', Qt::SkipEmptyParts), "lines");
        QTEST(AppFolder::readFile(transcript("one", ".txt")), "oneTxt");
        QVERIFY(QDir(m_folder->tempDir()).entryList({"whsp*"}, QDir::Files).isEmpty());
        if (QTest::currentDataTag() == QByteArray("existing, no option"))
            QVERIFY(result.err.contains("--overwrite"));
    }

    // A broken file in the middle fails alone.
    void brokenFileInTheMiddle() {
        const Result result =
            run({"--transcribe", media("one.mp3"), media("broken.mp3"), media("three.mp3")},
                {{"FAKE_FFMPEG_SCRIPT", "when-arg broken exit 1;outputs;exit 0"}});
        QCOMPARE(result.exitCode, 1);
        QVERIFY(result.out.contains("broken.mp3: failed: Unable to convert that file\n"));
        QVERIFY(result.out.endsWith("2 of 3 files transcribed, 1 failed\n"));
        for (const QString& ext : kExtensions)
            QVERIFY(QFile::exists(transcript("three", ext)));
    }

    // --jobs 2: two files start at once, the broken one frees its place for the third, and
    // every file has its outcome; the recognizers share the threads evenly.
    void filesSideBySide() {
        const Result result = run({"--transcribe", "--jobs", "2", media("one.mp3"),
                                   media("broken.mp3"), media("three.mp3")},
                                  {{"FAKE_FFMPEG_SCRIPT", "when-arg broken exit 1;outputs;exit 0"},
                                   {"FAKE_WHISPER_SCRIPT", "sleep 200;outputs;exit 0"}});
        QCOMPARE(result.exitCode, 1);
        const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.mid(0, 2), (QStringList{"File 1 of 3: one.mp3", "File 2 of 3: broken.mp3"}));
        QVERIFY(lines.contains("broken.mp3: failed: Unable to convert that file"));
        QVERIFY(lines.contains("one.mp3: done: one-it.srt, one-it.vtt, one-it.txt"));
        QVERIFY(lines.contains("three.mp3: done: three-it.srt, three-it.vtt, three-it.txt"));
        QCOMPARE(lines.last(), QStringLiteral("2 of 3 files transcribed, 1 failed"));
        QVERIFY2(result.err.contains(QRegularExpression("^2 files at a time, \\d+ threads? each$",
                                                        QRegularExpression::MultilineOption)),
                 qPrintable(result.err));
        const QList<QStringList> runs = whisperRuns();
        QCOMPARE(runs.size(), 2);
        const auto threads = [](const QStringList& args) {
            return args.value(args.indexOf("--threads") + 1).toInt();
        };
        QCOMPARE(threads(runs.at(0)), threads(runs.at(1)));
    }

    void usage_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "";
        QTest::newRow("no file") << QStringList{"--transcribe"} << 2
                                 << "varundo: --transcribe needs at least one media file";
        QTest::newRow("bad language") << QStringList{"--transcribe", "--language", "xx", "a.mp3"}
                                      << 2 << "varundo: --language takes one of";
        QTest::newRow("unknown option") << QStringList{"--transcribe", "--fast", "a.mp3"} << 2
                                        << "varundo: Unknown option 'fast'.";
        QTest::newRow("option without --transcribe")
            << QStringList{"--verbose", "a.mp3"} << 2 << "varundo: --verbose needs --transcribe";
        QTest::newRow("jobs not a number") << QStringList{"--transcribe", "--jobs", "two", "a.mp3"}
                                           << 2 << "varundo: --jobs takes a whole number";
        QTest::newRow("unknown model") << QStringList{"--transcribe", "--model", "huge", "a.mp3"}
                                       << 2 << "varundo: --model: \"huge\" is neither";
    }
    void usage() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Result result = run(arguments);
        QCOMPARE(result.exitCode, exitCode);
        if (arguments == QStringList{"--help"}) {
            QVERIFY(result.out.startsWith("Usage: varundo [FILE...]"));
        } else if (arguments == QStringList{"--version"}) {
            QCOMPARE(result.out, QString("Varundo v" VARUNDO_FILE_VERSION "\n"));
        } else {
            QVERIFY2(result.err.startsWith(message), qPrintable(result.err));
            QVERIFY(result.err.contains("\nUsage: varundo [FILE...]"));
            QVERIFY(result.out.isEmpty());
        }
        QVERIFY(whisperRuns().isEmpty());
    }

    // Omitted options take the window's saved choices; the settings file is read, never
    // written, and none is created when there is none.
    void savedChoices() {
        m_folder->addModel("ggml-tiny.en.bin");
        const QByteArray settings =
            "; mine\n[user settings]\nlanguage=English\nmodel type=Tiny.en\n"
            "srt output=0\nvtt output = 0\n[other]\nkey=value\n";
        AppFolder::writeFile(m_folder->settingsFile(), settings);
        const QDateTime modified = QFileInfo(m_folder->settingsFile()).lastModified();
        const Result result = run({"--transcribe", media("one.mp3")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(whisperRuns().size(), 1);
        const QStringList args = whisperRuns().first();
        QCOMPARE(args.mid(0, 4), QStringList({"--language", "en", "--model",
                                              m_folder->path("models/ggml-tiny.en.bin")}));
        QVERIFY(args.contains("-otxt") && !args.contains("-osrt") && !args.contains("-ovtt"));
        QVERIFY(QFile::exists(transcript("one", ".txt", "en")));
        QCOMPARE(AppFolder::readFile(m_folder->settingsFile()), settings);
        QCOMPARE(QFileInfo(m_folder->settingsFile()).lastModified(), modified);
        QCOMPARE(QDir(QFileInfo(m_folder->settingsFile()).path()).entryList(QDir::Files),
                 QStringList{"Varundo.conf"});

        // Given options win over the saved ones, and a model file may be named directly.
        const QString own = m_folder->path("media/my model.bin");
        AppFolder::writeFile(own, "model");
        QFile::remove(argsFile());
        QCOMPARE(run({"--transcribe", "--language", "de", "--model", own, "--formats", "vtt",
                      "--translate", media("two.mp3")})
                     .exitCode,
                 0);
        QCOMPARE(whisperRuns().first().mid(0, 5),
                 QStringList({"--no-fallback", "--language", "de", "--model", own}));
        QVERIFY(whisperRuns().first().contains("-tr"));
        QVERIFY(QFile::exists(transcript("two", ".vtt", "de")));

        QFile::remove(m_folder->settingsFile());
        QCOMPARE(run({"--transcribe", media("three.mp3")}).exitCode, 0);
        QVERIFY(!QFile::exists(m_folder->settingsFile()));
        QVERIFY(QFile::exists(transcript("three", ".srt")));
    }

    // The settings window's options: saved ones apply, given ones win, and a job that cannot
    // start says why.
    void recognizerOptions() {
        AppFolder::writeFile(m_folder->settingsFile(),
                             "[user settings]\nsrt output=0\nvtt output=0\navoid repetition=1\n"
                             "max line length=20\n");
        const QString out = m_folder->path("out");
        QDir().mkpath(out);
        Result result = run({"--transcribe", "--formats", "txt,json,karaoke", "--output-dir", "out",
                             "--line-chars", "30", "--threads", "2", "--prompt", "Rossi", "--from",
                             "1.5", "--to", "0:00:03.5", media("one.mp3")});
        QCOMPARE(result.exitCode, 0);
        const QStringList args = whisperRuns().first();
        // The full JSON stands in for the JSON, and the karaoke files are made from it.
        for (const QString piece : {"-ojf", "--suppress-nst", "--carry-initial-prompt"})
            QVERIFY2(args.contains(piece), qPrintable(args.join(' ')));
        QVERIFY(!args.contains("-oj") && !args.contains("-ml"));
        QCOMPARE(args.at(args.indexOf("--prompt") + 1), QStringLiteral("Rossi"));
        // A part of the file: from 1.5 s for 2 s; the times stay those of the whole file.
        QCOMPARE(args.at(args.indexOf("-ot") + 1), QStringLiteral("1500"));
        QCOMPARE(args.at(args.indexOf("-d") + 1), QStringLiteral("2000"));
        QVERIFY(AppFolder::readFile(out + "/one-it.karaoke.vtt")
                    .contains("00:00:01.600 --> 00:00:03.400"));
        for (const QString ext : {".txt", ".json", ".out.txt", ".karaoke.ass", ".karaoke.vtt"}) {
            QVERIFY2(QFile::exists(out + "/one-it" + ext), qPrintable(ext));
            QVERIFY(!QFile::exists(transcript("one", ext)));
        }

        for (const QStringList& options :
             {QStringList{"--vad"}, QStringList{"--output-dir", "gone"}}) {
            QFile::remove(argsFile());
            result = run(QStringList{"--transcribe"} + options + QStringList{media("two.mp3")});
            QCOMPARE(result.exitCode, 1);
            const QString said = result.out + result.err;
            QVERIFY2(said.contains(options.size() == 1
                                       ? "ggml-silero-v6.2.0.bin"
                                       : m_folder->path("gone") + " does not exist"),
                     qPrintable(said));
            QCOMPARE(whisperRuns().size(), 0);
        }
    }

    // The settings' values as the recognizer gets them: a thread count clamped to the
    // processors (from the file or from --threads), flags read as yes and no, and each value
    // that cannot be taken as it stands said once on standard error.
    void settingsValues() {
        AppFolder::writeFile(m_folder->settingsFile(),
                             "[user settings]\nsrt output=0\nvtt output=0\nthreads=99999\n"
                             "json output=yes\ncsv output=2\n");
        Result result = run({"--transcribe", media("one.mp3"), media("two.mp3")});
        QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
        const QList<QStringList> runs = whisperRuns();
        QCOMPARE(runs.size(), 2);
        const QStringList& args = runs.first();
        const int threads = args.value(args.indexOf("--threads") + 1).toInt();
        QVERIFY2(threads >= 1 && threads <= QThread::idealThreadCount(),
                 qPrintable(args.join(' ')));
        QVERIFY(args.contains("-oj"));
        QVERIFY(!args.contains("-ocsv"));
        const QStringList warnings = result.err.split('\n').filter("The setting ");
        QCOMPARE(warnings.size(), 2);
        QVERIFY2(warnings.at(0).startsWith("varundo: The setting \"csv output=2\" is neither"),
                 qPrintable(warnings.at(0)));
        QVERIFY2(warnings.at(1).startsWith("varundo: The setting \"threads=99999\" is outside 1 "
                                           "to "),
                 qPrintable(warnings.at(1)));

        AppFolder::writeFile(m_folder->settingsFile(), "[user settings]\n");
        QFile::remove(argsFile());
        result = run({"--transcribe", "--overwrite", "--threads", "99999", media("one.mp3")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(
            whisperRuns().first().value(whisperRuns().first().indexOf("--threads") + 1).toInt(),
            threads);
        QVERIFY2(result.err.contains("varundo: --threads 99999 is more than the "),
                 qPrintable(result.err));
    }

    // Documents are transcripts like the others: made without a display, named, placed and
    // protected from overwriting the same way.
    void documents() {
        const QStringList formats = {"--transcribe", "--formats", "docx,odt,pdf,html"};
        Result result = run(formats + QStringList{media("one.mp3")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(!result.err.contains("QStandardPaths"), qPrintable(result.err));
        QVERIFY(AppFolder::readFile(transcript("one", ".pdf")).startsWith("%PDF-"));
        QVERIFY(AppFolder::readFile(transcript("one", ".odt")).startsWith("PK"));
        QVERIFY(AppFolder::readFile(transcript("one", ".docx")).startsWith("PK"));
        QVERIFY(AppFolder::readFile(transcript("one", ".html")).contains("<h1>one.mp3</h1>"));
        QVERIFY(!QFile::exists(transcript("one", ".srt")));

        AppFolder::writeFile(transcript("one", ".pdf"), "old");
        result = run(formats + QStringList{media("one.mp3")});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(AppFolder::readFile(transcript("one", ".pdf")), QByteArray("old"));
        QCOMPARE(run(formats + QStringList{"--overwrite", media("one.mp3")}).exitCode, 0);
        QVERIFY(AppFolder::readFile(transcript("one", ".pdf")).startsWith("%PDF-"));
    }

    // Off a terminal, the progress comes as a line at every tenth; the recognizer's own
    // output only with --verbose, and always in the raw log.
    void progressAndVerbose() {
        const QMap<QString, QString> env = {{"FAKE_WAV_SECONDS", "10"},
                                            {"FAKE_WHISPER_SCRIPT", "segments 10 20;outputs"}};
        const Result quiet = run({"--transcribe", media("one.mp3")}, env);
        QCOMPARE(quiet.exitCode, 0);
        QStringList progress;
        for (const QString& line : quiet.err.split('\n'))
            if (QRegularExpression("^  \\d+ %").match(line).hasMatch())
                progress << line.section(' ', 2, 2);
        // Segments read together may pass a tenth without a line of its own; never two lines
        // in one tenth, and the last says 100 %.
        QVERIFY2(progress.size() >= 2 && progress.size() <= 11, qPrintable(progress.join(',')));
        QCOMPARE(progress.last(), QString("100"));
        for (int i = 1; i < progress.size(); ++i)
            QVERIFY(progress.at(i).toInt() / 10 > progress.at(i - 1).toInt() / 10);
        QVERIFY(!quiet.err.contains("system_info"));
        QVERIFY(AppFolder::readFile(transcript("one", ".out.txt")).contains("]   text 10\n"));

        const Result verbose =
            run({"--transcribe", "--verbose", "--overwrite", media("one.mp3")}, env);
        QCOMPARE(verbose.exitCode, 0);
        QVERIFY(verbose.err.contains("system_info"));
        QVERIFY(verbose.err.contains("]   text 10"));
        QVERIFY(verbose.err.contains("Your file has been transcribed"));
    }

    // A further model by its name: run as the window's custom model runs it; a model that
    // cannot translate warns on standard error and runs without translating.
    void furtherModelsAndTranslation() {
        m_folder->addModel("ggml-large-v3-turbo.bin");
        const Result turbo =
            run({"--transcribe", "--model", "large-v3-turbo", "--translate", media("one.mp3")});
        QCOMPARE(turbo.exitCode, 0);
        QVERIFY2(turbo.err.contains("the model ggml-large-v3-turbo.bin cannot translate"),
                 qPrintable(turbo.err));
        QStringList args = whisperRuns().last();
        QVERIFY(args.first() == "--no-fallback");
        QVERIFY(args.contains(
            QDir::toNativeSeparators(m_folder->path("models/ggml-large-v3-turbo.bin"))));
        QVERIFY(!args.contains("-tr"));
        // Another model translates as asked.
        const Result base = run(
            {"--transcribe", "--model", "base", "--translate", "--overwrite", media("one.mp3")});
        QCOMPARE(base.exitCode, 0);
        QVERIFY(!base.err.contains("cannot translate"));
        QVERIFY(whisperRuns().last().contains("-tr"));
        // A further model not downloaded says so; a name that is no model is a usage error.
        const Result missing = run({"--transcribe", "--model", "small-q8_0", media("one.mp3")});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY(missing.err.contains("ggml-small-q8_0.bin is missing"));
        QCOMPARE(run({"--transcribe", "--model", "Small-q8_0", media("one.mp3")}).exitCode, 2);
        // The usage text lists the names.
        const Result help = run({"--help"});
        QVERIFY(help.out.contains("large-v3-turbo large-v3-turbo-q5_0 large-v3-turbo-q8_0"));
    }

    // --speed-check with the fake recognizer: a table, the results kept beside the settings.
    void speedCheck() {
        m_folder->addModel("ggml-small-q8_0.bin");
        const Result sample = run({"--speed-check"});
        QCOMPARE(sample.exitCode, 0);
        QStringList lines = sample.out.split('\n', Qt::SkipEmptyParts);
        // Every downloaded speech model, in the catalogue's order: tiny, base, small-q8_0.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.at(0).startsWith("model") && lines.at(0).endsWith("speed"),
                 qPrintable(sample.out));
        QVERIFY(lines.at(1).startsWith("Tiny ") && lines.at(1).endsWith("× real time"));
        QVERIFY(lines.at(3).startsWith("Small-q8_0 "));
        const QList<QStringList> runs = whisperRuns();
        QCOMPARE(runs.size(), 3);
        // The sample is English; the further model runs as a custom model does.
        QCOMPARE(runs.at(0).mid(runs.at(0).indexOf("--language"), 2),
                 QStringList({"--language", "en"}));
        QCOMPARE(runs.at(2).first(), QStringLiteral("--no-fallback"));
        const QByteArray kept =
            AppFolder::readFile(QFileInfo(m_folder->settingsFile()).path() + "/speed-checks.txt");
        QCOMPARE(kept.count('\n'), 4);
        QVERIFY(!QFileInfo::exists(m_folder->settingsFile()));

        // A file: converted, then 30 s of it; the estimate for the whole file.
        const Result file = run({"--speed-check", "--model", "base", media("one.mp3")},
                                {{"FAKE_WAV_SECONDS", "120"}});
        QCOMPARE(file.exitCode, 0);
        lines = file.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith("this file"));
        QVERIFY(lines.at(1).startsWith("Base ") && lines.at(1).contains(" about "));
        QVERIFY(QDir(m_folder->tempDir()).entryList({"whsp*"}, QDir::Files).isEmpty());
        QCOMPARE(run({"--speed-check", "--model", "medium"}).exitCode, 1);
    }

    // The device chosen in the settings file: the command line runs on it as a window job
    // does, says so on standard error, and records the job (and nothing else) in the file.
    void theChosenDeviceRunsTheJob() {
        QProcess probe;
        probe.start(VARUNDO_PROGRAM, {"--list-graphics-devices"});
        QVERIFY(probe.waitForFinished(30000));
        const QList<GpuDevice> devices =
            parseGpuDeviceListing(QString::fromUtf8(probe.readAllStandardOutput()));
        const GpuDevice* software = nullptr;
        for (const GpuDevice& device : devices)
            if (device.isSoftware() && !software)
                software = &device;
        if (!software)
            QSKIP("no software Vulkan device (Mesa's lavapipe) on this machine");
        // A recognizer with its Vulkan back end beside it: the program looks for devices.
        QFile::remove(m_folder->path("bin/whisper"));
        QVERIFY(QFile::copy(FAKE_WHISPER_PATH, m_folder->path("bin/whisper")));
        AppFolder::writeFile(m_folder->path("bin/libggml-vulkan.so"), "back end");
        const QByteArray settings = "[user settings]\ndevice=" + software->name.toUtf8() + "\n";
        AppFolder::writeFile(m_folder->settingsFile(), settings);

        const Result result = run({"--transcribe", media("one.mp3")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.err.contains("Device: " + software->label() + "\n"),
                 qPrintable(result.err));
        const QStringList args = whisperRuns().first();
        QVERIFY2(args.join(' ').contains("-dev 0 -nfa"), qPrintable(args.join(' ')));
        // A software device never becomes the proven one; the success resets the failures.
        QCOMPARE(AppFolder::readFile(m_folder->settingsFile()), settings + "device failures=0\r\n");
    }

    // Files of one run whose transcripts would have the same names: the later file's are
    // named apart, none replaces another's, and the summary says so.
    void namesApart_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("outputDir");
        QTest::addColumn<QStringList>("bases"); // of the transcripts, in the order of the files
        QTest::newRow("x.wav and x.flac")
            << QStringList{"x.wav", "x.flac"} << "" << QStringList{"media/x-it", "media/x.flac-it"};
        QTest::newRow("talk.mp3 beside talk.mp4")
            << QStringList{"talk.mp3", "talk.mp4"} << ""
            << QStringList{"media/talk-it", "media/talk.mp4-it"};
        QTest::newRow("a/ep1.mp3 and b/ep1.mp3 into one folder")
            << QStringList{"a/ep1.mp3", "b/ep1.mp3"} << "out"
            << QStringList{"out/ep1-it", "out/ep1.mp3-it"};
    }
    void namesApart() {
        QFETCH(QStringList, files);
        QFETCH(QString, outputDir);
        QFETCH(QStringList, bases);
        QStringList arguments{"--transcribe"};
        if (!outputDir.isEmpty()) {
            QDir().mkpath(m_folder->path(outputDir));
            arguments << "--output-dir" << m_folder->path(outputDir);
        }
        for (const QString& file : files)
            arguments << media(file);
        const Result result = run(arguments);
        QCOMPARE(result.exitCode, 0);
        const QString second = QFileInfo(files.last()).fileName();
        const QString base = QFileInfo(bases.last()).fileName();
        QVERIFY2(
            result.out.contains(QString("%1: done: %2.srt, %2.vtt, %2.txt\n").arg(second, base)),
            qPrintable(result.out));
        QVERIFY(result.out.endsWith("2 of 2 files transcribed, 1 named apart\n"));
        for (const QString& written : bases)
            for (const QString& ext : kExtensions + QStringList{".out.txt"})
                QVERIFY2(QFile::exists(m_folder->path(written + ext)), qPrintable(written + ext));
    }

    // Why a file was not transcribed, in its own words: the converter's last line, a missing
    // file, a folder without media files (counted like any file given).
    void reasonsNamed() {
        QDir().mkpath(m_folder->path("media/empty"));
        const QByteArray converter =
            "when-arg broken stderr broken.mp3: Invalid data found when processing input\\n;"
            "when-arg broken exit 1;outputs;exit 0";
        const Result result =
            run({"--transcribe", media("broken.mp3"), m_folder->path("media/missing.mp3"),
                 m_folder->path("media/empty"), media("fine.mp3")},
                {{"FAKE_FFMPEG_SCRIPT", converter}});
        QCOMPARE(result.exitCode, 1);
        for (const QString line :
             {"broken.mp3: failed: Unable to convert that file: broken.mp3: Invalid data found "
              "when processing input\n",
              "missing.mp3: failed: it does not exist\n",
              "empty: failed: it is a folder without audio or video files\n",
              "fine.mp3: done: fine-it.srt, fine-it.vtt, fine-it.txt\n"})
            QVERIFY2(result.out.contains(line), qPrintable(result.out));
        QVERIFY(result.out.endsWith("1 of 4 files transcribed, 3 failed\n"));
    }

    // Started from another folder (cd ~ && /opt/varundo/varundo --transcribe talk.mp3): the
    // tools beside the program are found; without them the error names both folders.
    void startedFromAnotherFolder_data() {
        QTest::addColumn<QString>("programFolder"); // relative to the app folder
        QTest::addColumn<int>("exitCode");
        QTest::newRow("tools beside the program") << "" << 0;
        QTest::newRow("no tools beside it either") << "alone" << 1;
    }
    void startedFromAnotherFolder() {
        QFETCH(QString, programFolder);
        QFETCH(int, exitCode);
        const QString program = m_folder->path(programFolder + "/varundo");
        QDir().mkpath(QFileInfo(program).path());
        QVERIFY(QFile::copy(VARUNDO_PROGRAM, program));
        media("talk.mp3");
        QProcess process;
        setUp(process, {});
        process.setWorkingDirectory(m_folder->path("media"));
        const Result result = runToEnd(process, program, {"--transcribe", "talk.mp3"});
        QCOMPARE(result.exitCode, exitCode);
        if (exitCode == 0) {
            QVERIFY2(result.out.contains("talk.mp3: done: talk-it.srt"), qPrintable(result.out));
            QVERIFY(QFile::exists(transcript("talk", ".srt")));
        } else {
            QCOMPARE(result.err, QString("varundo: Can't find the whisper executable (looked in "
                                         "%1 and %2)\n")
                                     .arg(m_folder->path("media"), QFileInfo(program).path()));
        }
    }

    // A job that would write no transcript does not start.
    void noFormatChosen() {
        AppFolder::writeFile(m_folder->settingsFile(),
                             "[user settings]\nsrt output=0\nvtt output=0\ntxt output=0\n");
        const Result result = run({"--transcribe", media("one.mp3")});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("No transcript format is chosen"), qPrintable(result.err));
        QCOMPARE(whisperRuns().size(), 0);
        QVERIFY(!QFile::exists(transcript("one", ".out.txt")));
    }

    // A full disk is named as such, for the media folder and for the output folder.
    void fullDiskNamed() {
        SmallTmpfs disk;
        if (!disk.isMounted())
            QSKIP("needs root to mount a small file system");
        AppFolder::writeFile(disk.path("talk.mp3"), "media");
        disk.fill();
        Result result = run({"--transcribe", disk.path("talk.mp3")});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.out.contains("talk.mp3: failed: The folder containing your media file is "
                                     "not writable: its disk is full\n"),
                 qPrintable(result.out));
        result = run({"--transcribe", "--output-dir", disk.path(), media("one.mp3")});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(QDir::toNativeSeparators(disk.path()) +
                                     " cannot take the transcripts: its disk is full"),
                 qPrintable(result.err));
        QCOMPARE(whisperRuns().size(), 0);
    }

    // The warning about a model and a language that do not go together: an English-only
    // model (by its key, or a model file by its name) with another language, or any other
    // model with English.
    void modelLanguageWarning_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("warned");
        QTest::newRow("tiny.en, English") << "tiny.en"
                                          << "en" << false;
        QTest::newRow("tiny.en, Italian") << "tiny.en"
                                          << "it" << true;
        QTest::newRow("base, English") << "base"
                                       << "en" << true;
        QTest::newRow("base, Italian") << "base"
                                       << "it" << false;
        QTest::newRow("English-only file, English") << "FILE.en"
                                                    << "en" << false;
        QTest::newRow("English-only file, Italian") << "FILE.en"
                                                    << "it" << true;
        QTest::newRow("multilingual file, English") << "FILE"
                                                    << "en" << true;
    }
    void modelLanguageWarning() {
        QFETCH(QString, model);
        QFETCH(QString, language);
        QFETCH(bool, warned);
        m_folder->addModel("ggml-tiny.en.bin");
        if (model.startsWith("FILE")) {
            const QString file = m_folder->path("media/ggml-small" + model.mid(4) + ".bin");
            AppFolder::writeFile(file, "model");
            model = file;
        }
        const Result result =
            run({"--transcribe", "--model", model, "--language", language, media("one.mp3")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err.contains("do not fit together"), warned);
    }

    // varundo --transcribe ... | head -1: the closed output ends the run as Ctrl-C does (the
    // current file stopped, the rest skipped), with nothing left in the temporary folder.
    void closedOutput() {
        QProcess shell;
        setUp(shell, {{"FAKE_WHISPER_SCRIPT", "segments 1 0;sleep 500;outputs;exit 0"}});
        QSignalSpy finished(&shell, &QProcess::finished);
        shell.start("bash", {"-c",
                             "\"$0\" --transcribe \"$1\" \"$2\" | head -n 1; "
                             "echo \"status ${PIPESTATUS[0]}\"",
                             VARUNDO_PROGRAM, media("one.mp3"), media("two.mp3")});
        QVERIFY(finished.wait(60000));
        const QString out = QString::fromLocal8Bit(shell.readAllStandardOutput());
        // Not killed by SIGPIPE: an exit of its own, after its clean-up.
        QCOMPARE(out, QString("File 1 of 2: one.mp3\nstatus 141\n"));
        QVERIFY(
            QString::fromLocal8Bit(shell.readAllStandardError()).contains("The output was closed"));
        QCOMPARE(whisperRuns().size(), 1);
        QCOMPARE(QDir(m_folder->tempDir()).entryList({"whsp*"}, QDir::Files), QStringList());
    }

    // A run killed outright leaves its temporary files; the next command-line start removes
    // them, as a window start does.
    void killedRunCleanedAtTheNextStart() {
        QProcess process;
        setUp(process, {{"FAKE_WHISPER_SCRIPT", kEndless}});
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(VARUNDO_PROGRAM, {"--transcribe", media("one.mp3")});
        QTRY_VERIFY_WITH_TIMEOUT(whisperRuns().size() == 1, 30000);
        const QStringList left = QDir(m_folder->tempDir()).entryList({"whsp*"}, QDir::Files);
        QVERIFY(!left.isEmpty());
        process.kill();
        QVERIFY(finished.wait(30000));
        QCOMPARE(run({"--transcribe", media("two.mp3")}).exitCode, 0);
        QCOMPARE(QDir(m_folder->tempDir()).entryList({"whsp*"}, QDir::Files), QStringList());
    }

    // Ctrl-C stops the recognizer (no child outlives the program), keeps the old
    // transcripts, skips the rest and ends with 130.
    void interrupted() {
        AppFolder::writeFile(transcript("one", ".txt"), "old");
        QProcess process;
        setUp(process, {{"FAKE_WHISPER_SCRIPT", kEndless}});
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(VARUNDO_PROGRAM,
                      {"--transcribe", "--overwrite", media("one.mp3"), media("two.mp3")});
        QVERIFY(process.waitForStarted(30000));
        qint64 recognizer = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const qint64 child : childrenOf(process.processId()))
                    if (AppFolder::readFile(QStringLiteral("/proc/%1/comm").arg(child)) ==
                        "whisper\n")
                        recognizer = child;
                return recognizer != 0;
            }(),
            30000);
        QTRY_VERIFY_WITH_TIMEOUT(whisperRuns().size() == 1, 30000);
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(finished.wait(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(recognizer)));
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        QVERIFY2(out.contains("one.mp3: stopped\n"), qPrintable(out));
        QVERIFY(out.contains("two.mp3: skipped: cancelled\n"));
        QVERIFY(out.endsWith("0 of 2 files transcribed, 1 stopped, 1 skipped\n"));
        QCOMPARE(AppFolder::readFile(transcript("one", ".txt")), QByteArray("old"));
        QCOMPARE(whisperRuns().size(), 1);
        QVERIFY(QDir(m_folder->tempDir()).entryList({"whsp*"}, QDir::Files).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
