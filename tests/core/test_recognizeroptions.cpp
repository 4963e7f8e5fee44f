// The settings window's options: their arguments, their settings keys, the checks at the
// start of a job, and the channel comparison behind the mono warning.
#include "core/jobs/recognizeroptions.h"
#include "core/jobs/threadrule.h"
#include "core/jobs/wavchannels.h"
#include "core/jobs/whisperarguments.h"
#include "core/pipeline/jobprerequisites.h"
#include "core/pipeline/transcriptionpipeline.h"
#include "core/settings/inistore.h"
#include "core/settings/settingvalues.h"
#include "platform/commandline.h"
#include "readonlyfolder.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

// Checks how a RecognizerOptions value becomes recognizer arguments, lines of a settings file and
// the choices of a job, and what the start-of-job checks and the WAV channel comparison answer. Qt
// Test fills a table in a _data slot and then runs the slot of the same name once per row; the
// metatype declaration lets RecognizerOptions be a column there. changedOptions() is shared by the
// argument, settings and job tests, so a change to it shifts the expected texts in each of them.
// Settings and sound files go into one temporary folder under a different name per test, so the
// slots do not depend on their order.
Q_DECLARE_METATYPE(RecognizerOptions)

using namespace testfiles;

namespace {

// A 16-bit PCM WAV file with the given frames, each a pair of left and right samples.
QByteArray stereoWav(const QList<QPair<qint16, qint16>>& frames, quint16 channels = 2) {
    // The header states the size of the samples in bytes: three stereo frames give 3 * 2 * 2 = 12,
    // the same three in one channel 6.
    QByteArray wav = wavHeader(16000, channels, quint32(frames.size()) * 2u * channels);
    for (const auto& [left, right] : frames) {
        char sample[2];
        // WAV samples are little-endian whatever the processor's own order: -300 is 0xFED4 and is
        // stored as the bytes D4 FE.
        qToLittleEndian(left, sample);
        wav.append(sample, 2);
        // With one channel the right value of each pair is dropped, so the frames {1, 0} and {2,
        // 0} become two samples, 4 bytes.
        if (channels == 2) {
            qToLittleEndian(right, sample);
            wav.append(sample, 2);
        }
    }
    return wav;
}

// Precise word timing and the speaker choice stay at their defaults here, which is why no key for
// them appears in the settings text expected below. A test that needs them sets them on top.
RecognizerOptions changedOptions() {
    RecognizerOptions options;
    options.threads = 6;
    options.voiceActivityDetection = true;
    options.avoidRepetition = true;
    options.splitLongRecordings = true;
    options.greedyDecoding = true;
    options.lineChars = 30;
    // The blank and the comma here and in the folder below show that such values are stored
    // without quotes and still come back whole.
    options.vocabulary = QStringLiteral("Varundo, GGML");
    options.formats.json = true;
    options.formats.csv = true;
    options.formats.lrc = true;
    options.outputDirectory = QStringLiteral("/home/me/Transcripts, 2024");
    options.openFolderWhenDone = true;
    return options;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration on one object, so m_dir is
// shared by them and is removed with its contents when the object goes.
class TestRecognizerOptions : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Each piece of the expected text begins with a blank, so that it can be appended to a command
    // line as it stands. Options that add nothing give an empty text, not a lone blank.
    void arguments_data() {
        QTest::addColumn<RecognizerOptions>("options");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("expected");
        // The change is applied to a fresh default object, so a row differs from the defaults only
        // in what its lambda sets.
        const auto with = [](auto change) {
            RecognizerOptions options;
            change(options);
            return options;
        };
        // An empty preset stands for a model that has none for word timing.
        const QString none;
        // Qt Test stores a plain literal as a QString, which is what the last column needs. A cell
        // of another type than its column stops the test.
        QTest::newRow("defaults add nothing") << RecognizerOptions() << none << "";
        QTest::newRow("threads are not among these pieces")
            << with([](RecognizerOptions& o) { o.threads = 3; }) << none << "";
        // The folder holds a blank, so the path must be quoted to remain one argument. The raw
        // string lets those quotes stand without escapes.
        QTest::newRow("skip silence, model path with a blank and a comma")
            << with([](RecognizerOptions& o) { o.voiceActivityDetection = true; }) << none
            << R"( --vad --vad-model "/app/my models, v2/ggml-silero-v6.2.0.bin")";
        // One option gives three arguments: no earlier text is carried into the next window,
        // repetitive output is rejected sooner, and non-speech tokens are suppressed.
        QTest::newRow("avoid repetition")
            << with([](RecognizerOptions& o) { o.avoidRepetition = true; }) << none
            << " --max-context 0 --entropy-thold 2.8 --suppress-nst";
        QTest::newRow("greedy decoding: one candidate, no beam")
            << with([](RecognizerOptions& o) { o.greedyDecoding = true; }) << none
            << " -bs 1 -bo 1";
        QTest::newRow("split recordings are the program's, no recognizer option")
            << with([](RecognizerOptions& o) { o.splitLongRecordings = true; }) << none << "";
        QTest::newRow("subtitle rules are the program's, no recognizer option")
            << with([](RecognizerOptions& o) { o.lineChars = 30; }) << none << "";
        // The blanks around the vocabulary are trimmed before it is quoted; the blank inside it
        // stays.
        QTest::newRow("vocabulary holds past the first window")
            << with([](RecognizerOptions& o) { o.vocabulary = QStringLiteral(" Varundo, GGML "); })
            << none << R"( --prompt "Varundo, GGML" --carry-initial-prompt)";
        // Without -nfa the recognizer's default flash attention turns the warping off.
        QTest::newRow("precise word timing: the model's preset, flash attention off")
            << with([](RecognizerOptions& o) { o.preciseWordTiming = true; })
            << QStringLiteral("base.en") << " -dtw base.en -nfa";
        // Without a preset neither -dtw nor -nfa is added, so flash attention is not given up for
        // nothing.
        QTest::newRow("precise word timing for a model without a preset: token times")
            << with([](RecognizerOptions& o) { o.preciseWordTiming = true; }) << none << "";
        QTest::newRow("a preset alone asks for nothing")
            << RecognizerOptions() << QStringLiteral("tiny") << "";
        QTest::newRow("extra formats are formats, not options") << with([](RecognizerOptions& o) {
            o.formats.csv = o.formats.json = o.formats.lrc = o.formats.ass = o.formats.karaoke =
                true;
        }) << none << "";
        // This row fixes the order of the pieces. The thread count, the splitting, the line
        // length, the extra formats and the folder are set too and must leave no trace in the
        // text.
        QTest::newRow("everything, in order")
            << with([](RecognizerOptions& o) {
                   // The assignment replaces the whole object, so word timing has to be switched
                   // on after it; the other way round it would be lost.
                   o = changedOptions();
                   o.preciseWordTiming = true;
               })
            << QStringLiteral("small")
            << R"( --vad --vad-model "/app/my models, v2/ggml-silero-v6.2.0.bin" --max-context 0 --entropy-thold 2.8 --suppress-nst -bs 1 -bo 1 --prompt "Varundo, GGML" --carry-initial-prompt -dtw small -nfa)";
        QTest::newRow("folder choices add no argument") << with([](RecognizerOptions& o) {
            o.outputDirectory = QStringLiteral("/out");
            o.openFolderWhenDone = true;
        }) << none << "";
    }

    void arguments() {
        QFETCH(RecognizerOptions, options);
        QFETCH(QString, preset);
        QFETCH(QString, expected);
        // The second argument is the folder of the models. The name of the voice activity model is
        // appended to it, which gives the quoted path in the expected texts.
        const ArgumentParts parts =
            recognizeroptions::argumentParts(options, QStringLiteral("/app/my models, v2"), preset);
        QCOMPARE(parts.text, expected);
        // The list given to the child is what the splitting rule makes of the string.
        QCOMPARE(parts.list, commandline::splitArguments(parts.text));
    }

    // A quote inside a quoted path could be taken for its end. Only the voice activity option is
    // on, so the path must be the last argument, with both quotes and the blank kept.
    void vadModelPathWithAQuoteStaysOneArgument() {
        RecognizerOptions options;
        options.voiceActivityDetection = true;
        const ArgumentParts parts =
            recognizeroptions::argumentParts(options, QStringLiteral("/m/say \"hi\""));
        QCOMPARE(parts.list.last(), QStringLiteral("/m/say \"hi\"/ggml-silero-v6.2.0.bin"));
    }

    // An old file is read as it is and keeps every byte until an option changes; changed
    // options are appended as new keys, and a second change replaces them in place.
    void settingsRoundTrip() {
        const QString path = m_dir.filePath(QStringLiteral("old.conf"));
        // The comment line, the CRLF line ends, the blank line and the second section are there to
        // be lost by a careless rewrite; the comparisons of the whole file would show it.
        const QByteArray old = "; kept comment\r\n[user settings]\r\nlanguage=English\r\n"
                               "model type=Base\r\ntxt output=0\r\n\r\n[other]\r\nx = 1\r\n";
        write(path, old);
        IniStore store;
        store.setIniFileName(path);

        QCOMPARE(recognizeroptions::read(store), RecognizerOptions());
        QVERIFY(recognizeroptions::write(store, RecognizerOptions()));
        QCOMPARE(readAll(path), old);

        QVERIFY(recognizeroptions::write(store, changedOptions()));
        QCOMPARE(recognizeroptions::read(store), changedOptions());
        // Flags are written as 1, and the keys come in the order of the writing function, not in
        // that of changedOptions(). The lineChars value is kept under "subtitle line characters".
        const QByteArray appended =
            "threads=6\r\nvoice activity detection=1\r\navoid repetition=1\r\n"
            "split long recordings=1\r\ngreedy decoding=1\r\n"
            "json output=1\r\ncsv output=1\r\nlrc output=1\r\n"
            "output directory=/home/me/Transcripts, 2024\r\nopen folder when done=1\r\n"
            "subtitle line characters=30\r\nvocabulary=Varundo, GGML\r\n";
        QByteArray expected = old;
        // The new keys belong to the first section. The text searched for starts at the blank line
        // before [other], so they land right after "txt output=0" and the blank line still parts
        // the sections.
        expected.insert(expected.indexOf("\r\n[other]"), appended);
        QCOMPARE(readAll(path), expected);

        RecognizerOptions back = changedOptions();
        // Once a key is in the file, a changed value must be written even if it is 42 or empty. If
        // such values were skipped, the old 30 and the old folder would come back at the next
        // reading.
        back.lineChars = 42;
        back.outputDirectory.clear();
        QVERIFY(recognizeroptions::write(store, back));
        // Each of these texts occurs once in the file, so the replacement touches one line and
        // leaves the order of the keys alone.
        expected.replace("subtitle line characters=30", "subtitle line characters=42");
        expected.replace("output directory=/home/me/Transcripts, 2024", "output directory=");
        QCOMPARE(readAll(path), expected);
        QCOMPARE(recognizeroptions::read(store), back);
    }

    // The speaker kind is stored by the caption of its choice; what cannot be read is the
    // kind and count every file had before.
    void speakerSettings_data() {
        // Cells of this column are written as QByteArray explicitly, since a plain literal would
        // be stored as a QString and not fit.
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<bool>("find");
        QTest::addColumn<int>("count");
        QTest::newRow("absent: the channels") << QByteArray() << false << 0;
        QTest::newRow("find, three")
            << QByteArray("speaker kind=find speakers\r\nspeaker count=3") << true << 3;
        // The caption is compared with its case: "Find Speakers" is not "find speakers", so the
        // kind falls back to the channels.
        QTest::newRow("a caption of no choice")
            << QByteArray("speaker kind=Find Speakers") << false << 0;
        // A count of 0 means automatic. A stored 1 is read as 0, while the 3 above is taken as it
        // is.
        QTest::newRow("one speaker: automatic") << QByteArray("speaker count=1") << false << 0;
        // A count above the limit is cut to it instead of being dropped: 25 gives 10, not 0.
        QTest::newRow("too many: the most") << QByteArray("speaker count=25") << false << 10;
    }

    void speakerSettings() {
        QFETCH(QByteArray, lines);
        QFETCH(bool, find);
        QFETCH(int, count);
        const QString path = m_dir.filePath(QStringLiteral("speakers.conf"));
        // The rows leave out the last line end, which is added here. The empty row leaves a
        // section with just a blank line.
        write(path, "[user settings]\r\n" + lines + "\r\n");
        IniStore store;
        store.setIniFileName(path);
        const RecognizerOptions options = recognizeroptions::read(store);
        QCOMPARE(options.findsSpeakers(), find);
        QCOMPARE(options.speakerCount, count);
    }

    // The file does not exist before the write, which has to create it together with its section
    // heading. The exact text also fixes that the kind comes before the count.
    void speakerChoiceIsWrittenByCaption() {
        const QString path = m_dir.filePath(QStringLiteral("find.conf"));
        IniStore store;
        store.setIniFileName(path);
        RecognizerOptions options;
        options.speakerKind = speakerkinds::findSpeakers();
        options.speakerCount = 4;
        QVERIFY(recognizeroptions::write(store, options));
        QCOMPARE(
            readAll(path),
            QByteArray("[user settings]\r\nspeaker kind=find speakers\r\nspeaker count=4\r\n"));
        QCOMPARE(recognizeroptions::read(store), options);
    }

    // Starting without a file, one option that differs from the defaults gives one line. The
    // options left at their defaults are not written, so the file does not pin them.
    void onlyChangedKeysAreWritten() {
        const QString path = m_dir.filePath(QStringLiteral("one.conf"));
        IniStore store;
        store.setIniFileName(path);
        RecognizerOptions options;
        options.formats.lrc = true;
        QVERIFY(recognizeroptions::write(store, options));
        QCOMPARE(readAll(path), QByteArray("[user settings]\r\nlrc output=1\r\n"));
    }

    // Values that cannot be taken as they stand give the default (or the nearest count), and
    // the warning at start-up says what is used instead; flags read one way for every key.
    void valuesThatCannotBeTakenAsTheyStand_data() {
        // The first column is the only line of the settings section, the second names the entry of
        // the map in the test below that holds the result, and the third is that result as text.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("warning"); // a part of the one warning; empty: none
        // The expected 1 is the count a job would get on 8 processors, after the thread rule has
        // been applied to what was read.
        QTest::newRow("threads below 1") << QByteArray("threads=-5") << "threads"
                                         << "1"
                                         << "\"threads=-5\" is outside 1 to 8, the processors "
                                            "this program may use: 1 is used.";
        QTest::newRow("threads beyond the processors")
            << QByteArray("threads=99999") << "threads"
            << "8"
            << "\"threads=99999\" is outside 1 to 8, the processors this program may use: 8 are "
               "used.";
        // Text that is no number gives 0, automatic, whereas a number out of range is moved to the
        // nearest end: -5 to 1 and 99999 to 8.
        QTest::newRow("threads no number") << QByteArray("threads=many") << "threads"
                                           << "0"
                                           << "no number of threads: Automatic is used.";
        QTest::newRow("threads within") << QByteArray("threads=6") << "threads"
                                        << "6"
                                        << "";
        QTest::newRow("yes") << QByteArray("voice activity detection=yes") << "vad"
                             << "1"
                             << "";
        QTest::newRow("TRUE") << QByteArray("json output=TRUE") << "json"
                              << "1"
                              << "";
        // Blanks around the word and its case do not matter, so this is a valid "off" and gives no
        // warning.
        QTest::newRow("No") << QByteArray("csv output= No ") << "csv"
                            << "0"
                            << "";
        // The flag is off here as it is for "No", but the value is not one of the accepted words,
        // so a warning is due. Reading any number other than 0 as on would break this row.
        QTest::newRow("2 is neither") << QByteArray("json output=2") << "json"
                                      << "0"
                                      << "The setting \"json output=2\" is neither 1 nor 0 "
                                         "(true or false, yes or no): it counts as off.";
        QTest::newRow("on is neither") << QByteArray("lrc output=on") << "lrc"
                                       << "0"
                                       << "it counts as off.";
        QTest::newRow("line length no number")
            << QByteArray("max line length=many") << "max line length"
            << "42"
            << "no number of characters";
        QTest::newRow("line length negative")
            << QByteArray("max line length=-3") << "max line length"
            << "42"
            << "no number of characters";
        QTest::newRow("relative folder") << QByteArray("output directory=out") << "folder"
                                         << ""
                                         << "no full path of a folder: the transcripts go next "
                                            "to the media files.";
        // The key is found whatever its case, and the quotes around the value are taken off, which
        // leaves a full path.
        QTest::newRow("quoted folder") << QByteArray("Output Directory=\"/quoted dir\"") << "folder"
                                       << "/quoted dir"
                                       << "";
        // FILE is replaced in the test by the path of a real file. The path is kept as read, and
        // only the warning tells that it is not a folder.
        QTest::newRow("a file as the folder") << QByteArray("output directory=FILE") << "folder"
                                              << "FILE"
                                              << "is not a folder but a file";
    }

    void valuesThatCannotBeTakenAsTheyStand() {
        QFETCH(QByteArray, line);
        QFETCH(QString, option);
        QFETCH(QString, value);
        QFETCH(QString, warning);
        const QString file = m_dir.filePath(QStringLiteral("a file"));
        write(file, "not a folder");
        // The fetched values are copies, so the replacement does not alter the table. The line and
        // the expected value get the same path; rows without the word stay as they are.
        line.replace("FILE", file.toUtf8());
        value.replace("FILE", file);
        const QString path = m_dir.filePath(QStringLiteral("odd.conf"));
        // The heading is written with capitals and the lines end in a bare LF, so each row also
        // checks that the section is found in such a file.
        write(path, "[User Settings]\n" + line + "\n");
        IniStore store;
        store.setIniFileName(path);
        const RecognizerOptions options = recognizeroptions::read(store);
        // Numbers, flags and paths are turned into text so that one column can hold the expected
        // value of each. A thread count of 0 is kept apart, because the thread rule would turn
        // automatic into a real count.
        const QMap<QString, QString> read = {
            {"threads", options.threads == 0
                            ? QStringLiteral("0")
                            : QString::number(threadrule::forJob(options.threads, {8, 8, 0, 0}))},
            {"vad", QString::number(options.voiceActivityDetection)},
            {"json", QString::number(options.formats.json)},
            {"csv", QString::number(options.formats.csv)},
            {"lrc", QString::number(options.formats.lrc)},
            {"max line length", QString::number(options.lineChars)},
            {"folder", options.outputDirectory}};
        // The option of a row must be a key of the map: an unknown one gives an empty text instead
        // of an error.
        QCOMPARE(read.value(option), value);
        // The 8 is the number of processors and must match the 8 passed to the thread rule above,
        // since the warnings name the range "1 to 8".
        const QStringList warnings = settingvalues::warnings(store, 8);
        if (warning.isEmpty()) {
            QCOMPARE(warnings, QStringList());
        } else {
            // The file holds a single setting, so a second warning would mean that one value is
            // reported twice or that an absent key is complained about.
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings.first().contains(warning), qPrintable(warnings.first()));
        }
    }

    // The choices of a job: the new formats join TXT, SRT and VTT, the folder takes the
    // transcripts, and the arguments follow the formats, before the WAV.
    void choicesOfAJob() {
        TranscriptionChoices choices;
        choices.languageCode = QStringLiteral("it");
        choices.modelFile = QStringLiteral("/m/base.bin");
        // TXT is chosen before the options are applied and must survive that: -otxt stands beside
        // the added formats in the command line below.
        choices.formats.txt = true;
        recognizeroptions::applyTo(choices, changedOptions(), QStringLiteral("/m"));
        QVERIFY(choices.formats.json && choices.formats.csv && choices.formats.lrc);
        QCOMPARE(choices.vadModelFile, QStringLiteral("/m/ggml-silero-v6.2.0.bin"));
        QCOMPARE(choices.threads, 6); // the pipeline turns it into --threads
        const ConvertedMedia media{QStringLiteral("/t/w.wav"), QStringLiteral("/media/talk.x")};
        // The final name is the chosen folder, the media file's name with its extension, and the
        // language code: "talk.x" and "it" give "talk.x-it". The folder of the media file, /media,
        // plays no part.
        QCOMPARE(TranscriptionPipeline::finalBase(media, choices),
                 QStringLiteral("/home/me/Transcripts, 2024/talk.x-it"));

        // The extra arguments are handed over both as a list and as text. The two forms must be
        // set together, or the comparison of list() with the split text() at the end fails.
        WhisperArguments args;
        args.languageCode = choices.languageCode;
        args.modelFile = choices.modelFile;
        args.outputBase = QStringLiteral("/t/whsp00000.tmp");
        args.formats = choices.formats;
        args.additionalArguments = choices.additionalArguments;
        args.additionalText = choices.additionalText;
        args.wavFile = media.wavFile;
        // The thread count is not copied into args, so --threads is absent although the choices
        // hold 6.
        QCOMPARE(
            args.text(),
            QStringLiteral(
                R"( --language it --model "/m/base.bin" --output-file "/t/whsp00000.tmp" -otxt -oj -ocsv -olrc --vad --vad-model "/m/ggml-silero-v6.2.0.bin" --max-context 0 --entropy-thold 2.8 --suppress-nst -bs 1 -bo 1 --prompt "Varundo, GGML" --carry-initial-prompt "/t/w.wav")"));
        QCOMPARE(args.list(), commandline::splitArguments(args.text()));
    }

    // Folder names are relative to a temporary folder made for each row; "gone" is never created
    // there. The last column is a part of the one problem expected, and empty when the job may
    // start.
    void jobStartProblems_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("vad");
        QTest::addColumn<bool>("vadModelPresent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("next to the media, no skipping") << "" << false << false << "";
        QTest::newRow("existing folder") << "out" << false << false << "";
        QTest::newRow("missing folder") << "gone" << false << false << "gone does not exist";
        QTest::newRow("a file, not a folder")
            << "a file" << false << false << "a file is not a folder but a file";
        QTest::newRow("read-only folder") << "locked" << false << false << "locked is not writable";
        QTest::newRow("skip silence without its model")
            << "" << true << false << "needs the voice activity model ggml-silero-v6.2.0.bin";
        QTest::newRow("skip silence with its model") << "" << true << true << "";
        // The test recognises this row by its name and leaves TXT off for it, so the name cannot
        // be changed here alone.
        QTest::newRow("no format") << "" << false << false << "No transcript format is chosen";
    }

    void jobStartProblems() {
        QFETCH(QString, folder);
        QFETCH(bool, vad);
        QFETCH(bool, vadModelPresent);
        QFETCH(QString, expected);
        // A folder of its own for each row keeps the model file written for one row from
        // satisfying the check in another.
        QTemporaryDir dir;
        const QString models = dir.filePath(QStringLiteral("models"));
        QDir().mkpath(models);
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        QDir().mkpath(dir.filePath(QStringLiteral("locked")));
        write(dir.filePath(QStringLiteral("a file")), "not a folder");
        if (vadModelPresent)
            write(models + QStringLiteral("/ggml-silero-v6.2.0.bin"), "vad");
        // Declared after the temporary folder, this object is destroyed before it, while the
        // locked folder still exists.
        ReadOnlyFolder locked(dir.filePath(QStringLiteral("locked")));
        // A superuser, for example, may write in a folder despite its permissions. The check could
        // then find nothing wrong, so this one row is skipped; the others still run.
        if (folder == QStringLiteral("locked") && !locked.isReadOnly())
            QSKIP("this file system cannot make a folder read-only for this user");

        RecognizerOptions options;
        // An empty name has to stay empty: filePath() would turn it into the temporary folder
        // itself, which is a chosen folder and not "next to the media".
        options.outputDirectory = folder.isEmpty() ? QString() : dir.filePath(folder);
        options.voiceActivityDetection = vad;
        TranscriptionChoices choices;
        // The tag is a plain char pointer; comparing it with a QByteArray compares the text
        // instead of the addresses.
        choices.formats.txt = QTest::currentDataTag() != QByteArray("no format");
        recognizeroptions::applyTo(choices, options, models);
        // The leading :: is needed because this slot has the same name as the function under test
        // and hides it inside the class.
        const QStringList problems = ::jobStartProblems(choices);
        if (expected.isEmpty()) {
            QCOMPARE(problems, QStringList());
            return;
        }
        // Each failing row breaks one condition only, so a second problem would be a false alarm.
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(expected), qPrintable(problems.first()));
        if (vad) {
            // The log says how to get the model.
            QVERIFY(problems.first().contains(QStringLiteral("\"Models\u2026\"")));
            QVERIFY(problems.first().contains(QStringLiteral("scripts/download-model")));
        }
    }

    void channels_data() {
        QTest::addColumn<QByteArray>("wav");
        QTest::addColumn<int>("expected"); // 1 identical, 0 different, -1 no answer
        // The negative pair makes sure that both bytes of a sample take part, not just the small
        // values that fit in one.
        QTest::newRow("mono made two channels") << stereoWav({{0, 0}, {5, 5}, {-300, -300}}) << 1;
        QTest::newRow("true stereo") << stereoWav({{0, 0}, {5, 5}, {-300, 12}}) << 0;
        // There are no frames at all here, just a header with a data size of 0. With nothing to
        // tell the channels apart the answer is "identical", not "no answer".
        QTest::newRow("silence") << stereoWav({}) << 1;
        // A single channel has nothing to be compared with, so the result is empty instead of
        // true.
        QTest::newRow("one channel") << stereoWav({{1, 0}, {2, 0}}, 1) << -1;
        QTest::newRow("not a WAV") << QByteArray("ID3 not a wave file at all") << -1;
        // Three frames are 12 bytes; without the last 3, two equal frames and one byte of the
        // third remain. The header still promises 12, so the comparison has to go by the bytes
        // that are there. Counting the third frame, 9 against 1, would give 0.
        QByteArray cut = stereoWav({{7, 7}, {8, 8}, {9, 1}});
        cut.chop(3); // the last frame is incomplete and not compared
        QTest::newRow("cut inside the last frame") << cut << 1;
    }

    void channels() {
        QFETCH(QByteArray, wav);
        QFETCH(int, expected);
        const QString path = m_dir.filePath(QStringLiteral("channels.wav"));
        write(path, wav);
        const std::optional<bool> identical = wavChannelsIdentical(path);
        // The condition asks whether there is an answer, not what it is: a held false gives 0, and
        // only an empty result gives -1.
        QCOMPARE(identical ? int(*identical) : -1, expected);
    }

    // The difference sits far beyond the first blocks read.
    void longFileDifferingAtTheEnd() {
        // 200000 frames of 4 bytes are 800000 bytes of samples, too many to be judged by the start
        // of the file.
        QList<QPair<qint16, qint16>> frames(200000, {3, 3});
        const QString path = m_dir.filePath(QStringLiteral("long.wav"));
        write(path, stereoWav(frames));
        QCOMPARE(wavChannelsIdentical(path), std::optional<bool>(true));
        // Only the very last sample changes. The same file was found identical just before, so the
        // new answer can come from nothing else.
        frames.last() = {3, 4};
        write(path, stereoWav(frames));
        // The expected value is an optional holding false, so that an empty result, a file that
        // could not be read, does not pass as "different".
        QCOMPARE(wavChannelsIdentical(path), std::optional<bool>(false));
    }
};

// The main function made here starts a core application without a GUI, so no display is needed.
// The moc output is included below because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestRecognizerOptions)
#include "test_recognizeroptions.moc"
