// The command line: what each option sets, what is a usage error, the usage text, and the
// saved choices that stand in for omitted options.
#include "core/jobs/recognizeroptions.h"
#include "core/pipeline/commandlineoptions.h"
#include "core/settings/inistore.h"
#include "core/settings/savedchoices.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using Mode = CommandLineRequest::Mode;
// Lets the struct stand in a data table column, so that QFETCH can take whole option sets out of
// recognizerOptions_data().
Q_DECLARE_METATYPE(RecognizerOptions)
using Existing = CommandLineRequest::Existing;

Q_DECLARE_METATYPE(CommandLineRequest::Mode)

namespace {

// Cuts the line at each single space, with no quoting. A value that contains a space cannot be
// written this way, and two spaces in a row would pass an empty argument to the parser.
CommandLineRequest parse(const QString& line) {
    // The first entry stands for the program's own name, as in argv, so the tested words start at
    // index 1.
    QStringList arguments{QStringLiteral("varundo")};
    // Splitting an empty string gives a list with one empty string, not an empty list. Without
    // this check the "nothing" row would pass an empty argument instead of none.
    if (!line.isEmpty())
        arguments += line.split(' ');
    return parseCommandLine(arguments);
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table of the slot with the same name, which then runs once per row.
class TestCommandLineOptions : public QObject {
    Q_OBJECT

private slots:
    // Each row holds a line, the expected mode, the files and the exact error text. In the
    // UsageError rows the file list is a filler, because modes() does not compare it there.
    void modes_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("error");

        QTest::newRow("nothing") << "" << Mode::Window << QStringList() << "";
        QTest::newRow("window files")
            << "a.mp3 b.mp3" << Mode::Window << QStringList{"a.mp3", "b.mp3"} << "";
        QTest::newRow("transcribe") << "--transcribe a.mp3 b.wav" << Mode::Transcribe
                                    << QStringList{"a.mp3", "b.wav"} << "";
        // Files may stand on both sides of an option. They are gathered into one list in the order
        // typed.
        QTest::newRow("files before the option") << "a.mp3 --transcribe b.wav" << Mode::Transcribe
                                                 << QStringList{"a.mp3", "b.wav"} << "";
        // After "--" a word with a leading dash is a file name, not a group of short options.
        QTest::newRow("a dash file after --")
            << "--transcribe -- -x.mp3" << Mode::Transcribe << QStringList{"-x.mp3"} << "";
        // This line has no media file, which is an error for --transcribe alone, as the "no file"
        // row shows. Help must therefore be decided before such checks.
        QTest::newRow("help wins")
            << "--transcribe --model nope --help" << Mode::Help << QStringList() << "";
        QTest::newRow("short help") << "-h" << Mode::Help << QStringList() << "";
        QTest::newRow("version") << "--version" << Mode::Version << QStringList() << "";
        QTest::newRow("no file") << "--transcribe" << Mode::UsageError << QStringList()
                                 << "--transcribe needs at least one media file";
        QTest::newRow("option without --transcribe")
            << "--overwrite a.mp3" << Mode::UsageError << QStringList()
            << "--overwrite needs --transcribe";
        // This message and the next end in a full stop and have the form of QCommandLineParser's
        // own errors. The other messages in the table have no full stop, and the comparison is
        // exact.
        QTest::newRow("unknown option") << "--transcribe --fast a.mp3" << Mode::UsageError
                                        << QStringList() << "Unknown option 'fast'.";
        QTest::newRow("missing value") << "--transcribe --model" << Mode::UsageError
                                       << QStringList() << "Missing value after '--model'.";
        // The message lists the accepted codes in a fixed order, so a new or moved language
        // changes this text too.
        QTest::newRow("bad language")
            << "--transcribe --language cn a.mp3" << Mode::UsageError << QStringList()
            << "--language takes one of it, en, es, fr, pt, de, ja, zh, ru, auto, not \"cn\"";
        // One unknown name refuses the whole list, even after a good one, and the message quotes
        // just the name that failed.
        QTest::newRow("bad format")
            << "--transcribe --formats txt,doc a.mp3" << Mode::UsageError << QStringList()
            << "--formats takes names from txt,srt,vtt,json,csv,lrc,docx,odt,pdf,html,ass,karaoke, "
               "not \"doc\"";
        // "--formats=" does give a value, an empty one. It is refused as an unknown name and is
        // neither a missing value nor the same as leaving the option out.
        QTest::newRow("empty formats")
            << "--transcribe --formats= a.mp3" << Mode::UsageError << QStringList()
            << "--formats takes names from txt,srt,vtt,json,csv,lrc,docx,odt,pdf,html,ass,karaoke, "
               "not \"\"";
        QTest::newRow("skip and overwrite")
            << "--transcribe --skip-existing --overwrite a.mp3" << Mode::UsageError << QStringList()
            << "--skip-existing and --overwrite exclude each other";
        QTest::newRow("view") << "--view a-it.srt" << Mode::View << QStringList{"a-it.srt"} << "";
        // With no mode option the file endings decide: two transcripts open the view, while the
        // .mp3 files above open the window. The ending counts in capitals as well.
        QTest::newRow("transcripts alone")
            << "a-it.srt b-en.VTT" << Mode::View << QStringList{"a-it.srt", "b-en.VTT"} << "";
        // The message names --transcribe first although the line has --view first. The order in
        // such messages is fixed and does not follow the order typed.
        QTest::newRow("view and transcribe")
            << "--view --transcribe a.mp3" << Mode::UsageError << QStringList()
            << "--transcribe and --view exclude each other";
        QTest::newRow("view with an option") << "--view --overwrite a-it.srt" << Mode::UsageError
                                             << QStringList() << "--overwrite needs --transcribe";
        QTest::newRow("bad thread count")
            << "--transcribe --threads many a.mp3" << Mode::UsageError << QStringList()
            << "--threads takes a whole number of at least 0, not \"many\"";
        // The word after the option is taken as its value even with a leading dash, so "-3"
        // reaches the range check instead of being reported as an unknown option.
        QTest::newRow("negative line length")
            << "--transcribe --max-line-length -3 a.mp3" << Mode::UsageError << QStringList()
            << "--max-line-length takes a whole number of at least 0, not \"-3\"";
        // The lower limit here is 1, while --threads and --max-line-length accept 0.
        QTest::newRow("no characters a second")
            << "--transcribe --cps 0 a.mp3" << Mode::UsageError << QStringList()
            << "--cps takes a whole number of at least 1, not \"0\"";
        // The whole word has to be a number. The leading 1 of "1s" is not taken while the rest is
        // dropped.
        QTest::newRow("a duration that is no number")
            << "--transcribe --min-duration 1s a.mp3" << Mode::UsageError << QStringList()
            << "--min-duration takes a number of seconds of at least 0, not \"1s\"";
        QTest::newRow("rules neither on nor off")
            << "--transcribe --subtitle-rules some a.mp3" << Mode::UsageError << QStringList()
            << "--subtitle-rules takes on or off, not \"some\"";
        // The file is tried while the command line is read, so a wrong path is a usage error and
        // not a failure in the middle of a job.
        QTest::newRow("a vocabulary file that is not there")
            << "--transcribe --vocabulary /nonexistent/names.txt a.mp3" << Mode::UsageError
            << QStringList() << "--vocabulary: \"/nonexistent/names.txt\" cannot be read";
        // Both times are compared in one unit: 1:30 is 90 seconds, and 80 seconds comes before it.
        QTest::newRow("a stretch that ends before it starts")
            << "--transcribe --from 1:30 --to 80 a.mp3" << Mode::UsageError << QStringList()
            << "--to must be later than --from";
        QTest::newRow("recognizer option without --transcribe")
            << "--vad a.mp3" << Mode::UsageError << QStringList() << "--vad needs --transcribe";
        // This row and the next lie just outside the range of 2 to 10. The upper end itself is
        // accepted in choices().
        QTest::newRow("one speaker is no number to find")
            << "--transcribe --speakers 1 a.mp3" << Mode::UsageError << QStringList()
            << "--speakers takes auto or a number from 2 to 10, not \"1\"";
        QTest::newRow("eleven speakers")
            << "--transcribe --speakers 11 a.mp3" << Mode::UsageError << QStringList()
            << "--speakers takes auto or a number from 2 to 10, not \"11\"";
        QTest::newRow("speakers and the channels")
            << "--transcribe --speakers auto --diarize a.mp3" << Mode::UsageError << QStringList()
            << "--diarize and --speakers exclude each other";
        // --overwrite is accepted here without --transcribe, though its error text elsewhere names
        // that option alone. The three files keep their order: transcript, video, output.
        QTest::newRow("add subtitles")
            << "--add-subtitles --burn --overwrite a-it.srt a.mp4 out.mp4" << Mode::AddSubtitles
            << QStringList{"a-it.srt", "a.mp4", "out.mp4"} << "";
        // One file is too few, because the mode needs two and may take a third for the output.
        QTest::newRow("add subtitles without a video")
            << "--add-subtitles a-it.srt" << Mode::UsageError << QStringList()
            << "--add-subtitles needs a transcript and a video, and takes an output file after "
               "them";
        QTest::newRow("add subtitles with a recognizer option")
            << "--add-subtitles --model base a-it.srt a.mp4" << Mode::UsageError << QStringList()
            << "--model needs --transcribe";
        QTest::newRow("add subtitles and transcribe")
            << "--transcribe --add-subtitles a-it.srt a.mp4" << Mode::UsageError << QStringList()
            << "--transcribe and --add-subtitles exclude each other";
        QTest::newRow("burn alone") << "--burn a.mp4" << Mode::UsageError << QStringList()
                                    << "--burn needs --add-subtitles";
        // A repeated --model is refused rather than letting the last one win. The speed check is
        // the exception: it takes several models, as the rows below show.
        QTest::newRow("model twice")
            << "--transcribe --model base --model tiny a.mp3" << Mode::UsageError << QStringList()
            << "--model is given more than once";
        // Without a file the speed check is still valid, unlike --transcribe and --record, which
        // report a missing file.
        QTest::newRow("speed check of the sample")
            << "--speed-check" << Mode::SpeedCheck << QStringList() << "";
        QTest::newRow("speed check of a file, models and threads")
            << "--speed-check --model base --model large-v3-turbo --threads 2 a.mp3"
            << Mode::SpeedCheck << QStringList{"a.mp3"} << "";
        QTest::newRow("speed check of two files")
            << "--speed-check a.mp3 b.mp3" << Mode::UsageError << QStringList()
            << "--speed-check takes one media file at most";
        // An option that belongs to another mode is refused by naming the mode in use, where the
        // view and --add-subtitles rows name the mode that the option needs.
        QTest::newRow("speed check with a job's option")
            << "--speed-check --formats txt a.mp3" << Mode::UsageError << QStringList()
            << "--formats does not go with --speed-check";
        QTest::newRow("speed check and transcribe")
            << "--transcribe --speed-check a.mp3" << Mode::UsageError << QStringList()
            << "--transcribe and --speed-check exclude each other";
        // The file here is the one to be written, so exactly one is allowed. The next two rows
        // give none and two, and both get the same message.
        QTest::newRow("record") << "--record --live --duration 1.5 --device Microphone a.wav"
                                << Mode::Record << QStringList{"a.wav"} << "";
        QTest::newRow("record without a file") << "--record" << Mode::UsageError << QStringList()
                                               << "--record needs the one file to record into";
        QTest::newRow("record into two files")
            << "--record a.wav b.wav" << Mode::UsageError << QStringList()
            << "--record needs the one file to record into";
        QTest::newRow("record with a job's option")
            << "--record --model base a.wav" << Mode::UsageError << QStringList()
            << "--model does not go with --record";
        QTest::newRow("a recording option alone")
            << "--live a.wav" << Mode::UsageError << QStringList() << "--live needs --record";
        QTest::newRow("a recording option with --transcribe")
            << "--transcribe --device Microphone a.wav" << Mode::UsageError << QStringList()
            << "--device needs --record";
        // Zero is refused here, while --min-duration has a lower limit of 0 that is itself
        // allowed.
        QTest::newRow("no duration")
            << "--record --duration 0 a.wav" << Mode::UsageError << QStringList()
            << "--duration takes a number of seconds greater than 0, not \"0\"";
        QTest::newRow("record and transcribe")
            << "--record --transcribe a.wav" << Mode::UsageError << QStringList()
            << "--transcribe and --record exclude each other";
    }
    // The arguments are given as a list because the device name contains spaces, at which parse()
    // would cut it into pieces.
    void recordingChoices() {
        const CommandLineRequest request =
            parseCommandLine({"varundo", "--record", "--live", "--duration", "1.5",
                              "--device=The system's sound: TV", "a.wav"});
        // Everything after the first "=" is the value, with its apostrophe, colon and spaces
        // unchanged.
        QCOMPARE(request.device, QStringLiteral("The system's sound: TV"));
        // The option is given in seconds and kept in whole milliseconds: 1.5 becomes 1500.
        QCOMPARE(request.durationMs, std::optional<qint64>(1500));
        QVERIFY(request.live);
        // A duration left out is an empty optional and not 0, so a caller can tell that none was
        // set.
        const CommandLineRequest plain = parse("--record a.wav");
        QVERIFY(plain.device.isEmpty() && !plain.durationMs && !plain.live);
    }
    void modes() {
        QFETCH(QString, line);
        QFETCH(Mode, mode);
        const CommandLineRequest request = parse(line);
        QFETCH(QString, error);
        // The error comes before the mode, so a row that fails shows the parser's message first.
        // Rows for valid lines expect an empty text, which also proves that no error was left
        // behind.
        QCOMPARE(request.error, error);
        QCOMPARE(request.mode, mode);
        if (mode != Mode::UsageError) {
            QFETCH(QStringList, files);
            QCOMPARE(request.files, files);
        }
    }

    // In this mode the repeated models go into the list request.models, in the order typed, while
    // choices() reads the single request.model.
    void speedCheckModels() {
        const CommandLineRequest request =
            parse("--speed-check --model small-q8_0 --model base --language de");
        QCOMPARE(request.models, QStringList({"small-q8_0", "base"}));
        QCOMPARE(request.language, std::optional<QString>("de"));
        // No model given leaves the list empty; the parser does not fill in a default.
        QVERIFY(parse("--speed-check").models.isEmpty());
    }

    // Reads one line with many options, then lines that leave them out, to show that omitted
    // options stay distinguishable from given ones.
    void choices() {
        const CommandLineRequest request =
            parse("--transcribe --model small.en --language=en --formats SRT,txt,srt "
                  "--translate --diarize --skip-existing --verbose talk.mp3");
        QCOMPARE(request.mode, Mode::Transcribe);
        QCOMPARE(request.model, std::optional<QString>("small.en"));
        QCOMPARE(request.language, std::optional<QString>("en"));
        // Names are put in lower case and repeats are dropped at their first place: "SRT,txt,srt"
        // becomes srt, txt.
        QCOMPARE(request.formats, std::optional<QStringList>({"srt", "txt"}));
        QVERIFY(request.translate && request.diarize && request.verbose);
        QCOMPARE(request.existing, Existing::Skip);

        // "auto" is stored as 0, which no typed number can give because the range starts at 2. An
        // omitted option is an empty optional, so 0 must not be read as "not given".
        QCOMPARE(parse("--transcribe --speakers auto talk.mp3").speakers, std::optional<int>(0));
        QCOMPARE(parse("--transcribe --speakers 10 talk.mp3").speakers, std::optional<int>(10));
        QVERIFY(!request.speakers);

        const CommandLineRequest plain = parse("--transcribe --overwrite talk.mp3");
        // These stay empty instead of taking defaults, so that the saved choices can be used in
        // their place.
        QVERIFY(!plain.model && !plain.language && !plain.formats);
        QVERIFY(!plain.translate && !plain.diarize && !plain.verbose);
        QCOMPARE(plain.existing, Existing::Overwrite);
        // With neither --skip-existing nor --overwrite the request says Fail, so replacing a file
        // has to be asked for.
        QCOMPARE(parse("--transcribe talk.mp3").existing, Existing::Fail);
    }

    // The settings window's options, given on the command line, change the saved ones.
    void recognizerOptions_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<RecognizerOptions>("expected");
        // The saved options get values that the command line does not mention in some rows. If an
        // override reset a field it does not own, the comparison would show it.
        RecognizerOptions saved;
        saved.formats.json = saved.avoidRepetition = true;
        saved.threads = 3;
        saved.outputDirectory = "/saved";
        QTest::addColumn<RecognizerOptions>("savedOptions");
        QTest::newRow("none given: the saved ones") << "" << saved << saved;
        RecognizerOptions all = saved;
        // An explicit 0 must replace the saved 3. It is a value like any other and does not mean
        // that the option was omitted.
        all.threads = 0;
        all.voiceActivityDetection = true;
        // The list given replaces the saved one instead of adding to it, so the saved json is
        // switched off because the line does not name it.
        all.formats.json = false;
        all.formats.csv = all.formats.lrc = all.formats.karaoke = true;
        // A relative folder is made absolute against the current directory while the options are
        // applied, and it gets the platform's separators.
        all.outputDirectory = QDir::toNativeSeparators(QDir::current().absoluteFilePath("out"));
        all.lineChars = 37;
        all.subtitleLines = 1;
        all.charsPerSecond = 17;
        // Seconds become milliseconds here too: 1.5 gives 1500 and 6 gives 6000.
        all.minDurationMs = 1500;
        all.maxDurationMs = 6000;
        all.preciseWordTiming = true;
        all.vocabulary = "Varundo,GGML";
        QTest::newRow("all of them")
            << "--threads 0 --vad --avoid-repetition --formats txt,csv,LRC,karaoke "
               "--output-dir out --line-chars 37 --lines 1 --cps 17 --min-duration 1.5 "
               "--max-duration 6 --precise-word-timing --prompt Varundo,GGML"
            << all << saved;
        RecognizerOptions off = saved;
        off.subtitleRules = false;
        QTest::newRow("rules off") << "--subtitle-rules off" << off << saved;
        // A length of 0 has the same effect as --subtitle-rules off, so both rows expect the same
        // options.
        QTest::newRow("no line limit: the recognizer's segments")
            << "--max-line-length 0" << off << saved;
        RecognizerOptions limit = saved;
        limit.lineChars = 30;
        RecognizerOptions savedOff = off;
        // Starts from saved options with the rules off. The expected set was copied from the ones
        // whose subtitleRules was never touched, so a length of 30 must bring that flag back as
        // well as set lineChars.
        QTest::newRow("a line limit: the rules with that line length")
            << "--max-line-length 30" << limit << savedOff;
        RecognizerOptions noExtra = saved;
        noExtra.formats.json = false;
        // Naming just srt is enough to switch the saved json off.
        QTest::newRow("formats without the extra ones") << "--formats srt" << noExtra << saved;
    }
    void recognizerOptions() {
        QFETCH(QString, line);
        QFETCH(RecognizerOptions, expected);
        QFETCH(RecognizerOptions, savedOptions);
        // The space is added only after a line that is not empty. Otherwise parse() would find two
        // spaces in a row and pass an empty argument.
        const CommandLineRequest request =
            parse("--transcribe " + (line.isEmpty() ? QString() : line + " ") + "talk.mp3");
        QCOMPARE(request.error, QString());
        // Each override is a function that changes the options it is given. They run in order on a
        // copy of the saved set, and with none of them the copy stays as it was.
        RecognizerOptions options = savedOptions;
        for (const auto& change : request.recognizerOverrides)
            change(options);
        // The whole set is compared, so a change to an unrelated field fails the row as well.
        QCOMPARE(options, expected);
    }

    // Every option of the table is in the usage text, with its value's name.
    void usageNamesEveryOption() {
        const QString usage = commandLineUsage();
        QVERIFY(usage.startsWith("Usage: varundo [FILE...]\n"));
        for (const CommandLineOption& option : commandLineOptions()) {
            const QString entry = "--" + option.names.first() +
                                  (option.valueName.isEmpty() ? "" : " " + option.valueName);
            QVERIFY2(usage.contains(entry), qPrintable(entry));
            // The description must appear in one unbroken piece, so the usage text cannot wrap it.
            // This is why the width check below lets option lines be longer than 80 characters.
            QVERIFY(usage.contains(option.description));
        }
        // Every name --model takes, standard and further, each on a line of the list.
        const QStringList names = commandLineModelNames(false) + commandLineModelNames(true);
        // The fixed count keeps the loop below from passing on an empty or shortened list. Adding
        // or removing a model means changing it.
        QCOMPARE(names.size(), 26);
        const QString list = usage.mid(usage.indexOf("Models (--model KEY):"));
        // The name must stand between spaces or line ends, so a short name is not found inside a
        // longer one. Escaping matters for names such as "small.en", whose dot would otherwise
        // match any character.
        for (const QString& name : names)
            QVERIFY2(list.contains(
                         QRegularExpression("[ \n]" + QRegularExpression::escape(name) + "[ \n]")),
                     qPrintable(name));
        for (const QString& line : usage.split('\n'))
            QVERIFY2(line.size() <= 80 || line.startsWith("  --"), qPrintable(line));
    }

    // The installed launcher must know which options take the next word as their value, or
    // it would turn that word into a file name.
    void launcherKnowsTheValueOptions() {
        // The test reads the launcher's source as text and does not run it. LAUNCHER_SOURCE has to
        // be a path set by the build.
        QFile launcher(LAUNCHER_SOURCE);
        QVERIFY(launcher.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(launcher.readAll());
        // Captures everything from "case $1 in" to the first closing bracket, across line ends.
        // The launcher must keep this form, with all value options in the first branch, or the
        // match fails.
        const QRegularExpression pattern(R"(takes_value\(\) \{\s*case \$1 in\s*([^)]*)\))");
        const QRegularExpressionMatch match = pattern.match(text);
        QVERIFY(match.hasMatch());
        QStringList listed = match.captured(1).split('|');
        for (QString& name : listed)
            name = name.trimmed();
        QStringList valueOptions;
        // The first name of an option is the one compared, so the launcher has to list that name.
        for (const CommandLineOption& option : commandLineOptions())
            if (!option.valueName.isEmpty())
                valueOptions << "--" + option.names.first();
        // Both lists are sorted because the launcher may name the options in any order. A name
        // listed twice still fails.
        listed.sort();
        valueOptions.sort();
        QCOMPARE(listed, valueOptions);
    }

    void savedChoices_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("formats");

        const QStringList all{"txt", "srt", "vtt"};
        // A null QByteArray tells savedChoices() to write no file at all, which shows the built-in
        // choices: it, base and the three formats.
        QTest::newRow("no file") << QByteArray() << "it"
                                 << "base" << all;
        // The file holds captions, which are turned into codes and keys: Chinese gives zh and
        // Small.en gives small.en. Both 1 and true switch a format on.
        QTest::newRow("choices") << QByteArray(
                                        "[user settings]\nlanguage=Chinese\nmodel type=Small.en\n"
                                        "txt output=0\nsrt output=1\nvtt output=true\n")
                                 << "zh"
                                 << "small.en" << QStringList{"srt", "vtt"};
        // A saved model that matches no caption falls back to tiny, not to the base of a missing
        // file. Formats without a saved key count as switched on.
        QTest::newRow("unknown captions")
            << QByteArray("[user settings]\nlanguage=italian\nmodel type=Huge\n") << "it"
            << "tiny" << all;
        // A custom model is used only while its file exists; otherwise the fallback is tiny as
        // well.
        QTest::newRow("custom file gone")
            << QByteArray("[user settings]\nmodel type=Custom...\ncustom model file=/nowhere\n")
            << "it"
            << "tiny" << all;
    }
    void savedChoices() {
        QFETCH(QByteArray, settings);
        QTemporaryDir dir;
        const QString path = dir.filePath("Varundo.conf");
        // Null and empty are different here: an empty array that is not null would write an empty
        // file. The block ends before the store is set up, so the file is closed and its content
        // on disk by then.
        if (!settings.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        IniStore store;
        store.setIniFileName(path);
        const SavedChoices saved = readSavedChoices(store);
        // QTEST compares with the named column of the current row, so no QFETCH is needed for it.
        QTEST(saved.languageCode, "language");
        QTEST(saved.modelKey, "model");
        QTEST(saved.formats, "formats");
        // Reading never creates or changes the file.
        QCOMPARE(QFile::exists(path), !settings.isNull());
    }

    // The counterpart of the "custom file gone" row. It cannot be a table row there because the
    // path is known only once the temporary folder exists.
    void savedCustomModel() {
        QTemporaryDir dir;
        const QString model = dir.filePath("my model.bin");
        // Creates an empty file, which is enough for the model to count as present. The space in
        // its name checks that the saved path is read whole.
        QFile(model).open(QIODevice::WriteOnly);
        const QString path = dir.filePath("Varundo.conf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[user settings]\nmodel type=Custom...\ncustom model file=" + model.toUtf8() +
                   "\n");
        // This object lives to the end of the test, so it must be closed by hand. Otherwise the
        // text could still sit in its buffer when the store reads the file.
        file.close();
        IniStore store;
        store.setIniFileName(path);
        const SavedChoices saved = readSavedChoices(store);
        QCOMPARE(saved.modelKey, QString("custom"));
        QCOMPARE(saved.customModelFile, model);
    }
};

// Runs with a QCoreApplication and no windows, so the test needs no display.
QTEST_GUILESS_MAIN(TestCommandLineOptions)
#include "test_commandlineoptions.moc"
