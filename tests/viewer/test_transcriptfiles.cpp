/*
 * Checks with Qt Test that transcripts survive reading, editing and saving: fixtures given as raw
 * bytes are parsed, changed and compared with the exact bytes, texts or rows expected. Where a
 * test has a slot of the same name ending in _data, that slot fills a table and the test runs once
 * per row. The static helpers at the top supply the same short conversation in several formats, so
 * one expectation can serve them all. The tests of whole jobs write such bytes into a temporary
 * directory, open them as one set, save through it and read the files back from disk. The class
 * has no data members, so the slots depend on no order among themselves.
 */
#include "core/transcripts/recognizerjson.h"
#include "core/transcripts/segmentmodel.h"
#include "core/transcripts/segmentsearch.h"
#include "core/transcripts/stretchjson.h"
#include "core/transcripts/transcriptdocument.h"
#include "core/transcripts/transcriptmedia.h"
#include "core/transcripts/transcriptset.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using testfiles::writeFile;

// Reading and writing the transcript formats, the table model, find and replace, and the
// rules of saving a job's transcripts.
class TestTranscriptFiles final : public QObject {
    Q_OBJECT

private:
    // What the recognizer writes for two segments, the second labelled by diarization.
    static QByteArray recognizerSrt() {
        // The space before Hello matters: parsing drops it from the entry's text, but writing has
        // to give it back. The second cue has its label at the very start of the line and the
        // space after it.
        return "1\n00:00:00,000 --> 00:00:02,500\n Hello there.\n\n"
               "2\n00:00:02,500 --> 00:00:05,000\n(speaker 1) How are you?\n\n";
    }
    static QByteArray recognizerVtt() {
        // The same two cues with the label as a voice tag. "Speaker1" is written without a space
        // and has to be read as speaker "1", the same name the SRT label gives.
        return "WEBVTT\n\n00:00:00.000 --> 00:00:02.500\n Hello there.\n\n"
               "00:00:02.500 --> 00:00:05.000\n<v Speaker1> How are you?\n\n";
    }
    // TXT has no times, so its entries are expected to start at -1.
    static QByteArray recognizerTxt() { return " Hello there.\n(speaker 1) How are you?\n"; }
    static QByteArray recognizerLrc() {
        // LRC gives only start times, in hundredths of a second: 02.50 has to be read as 2500 ms.
        // The line in front with "by" is not timed and must not become an entry.
        return "[by:whisper.cpp]\n[00:00.00] Hello there.\n[00:02.50](speaker 1) How are you?\n";
    }
    static QByteArray recognizerCsv() {
        // Times are plain milliseconds here, and the speaker has a column of its own. The first
        // segment therefore carries a 0 where the other formats simply have no label.
        return "start,end,speaker,text\n0,2500,0,\" Hello there.\"\n2500,5000,1,\" How are "
               "you?\"\n";
    }

    // Three segments: the first without a label, then speakers 1 and 2.
    static QByteArray speakerSrt() {
        return "1\n00:00:00,000 --> 00:00:02,500\n Hello there.\n\n"
               "2\n00:00:02,500 --> 00:00:05,000\n(speaker 1) How are you?\n\n"
               "3\n00:00:05,000 --> 00:00:06,000\n(speaker 2) Fine.\n\n";
    }

    // The result has one text per entry in the order of the file, which is the shape that
    // bytesWithTexts() and save() take. Handing it back unchanged stands for "nothing edited".
    static QStringList textsOf(const TranscriptDocument& document) {
        QStringList texts;
        for (const TranscriptEntry& entry : document.entries())
            texts << entry.text;
        return texts;
    }

    // A token of the recognizer's full JSON; one with a dynamic-time-warping time has it at
    // its start (in hundredths of a second).
    struct Token {
        // The text carries its own leading space, because a segment's text is made by joining its
        // tokens with nothing between them.
        const char* text;
        qint64 fromMs;
        qint64 toMs;
    };
    // A segment of the recognizer's JSON: its text spelled by its tokens, which it keeps
    // (behind the control token that opens it) when withTokens.
    static QJsonObject jsonSegment(qint64 fromMs, qint64 toMs, const QList<Token>& tokens,
                                   bool withTokens = true) {
        const auto times = [](qint64 from, qint64 to) {
            return QJsonObject{{"from", from}, {"to", to}};
        };
        // The control token has no length, from and to both being the segment's start, and it is
        // left out of the joined text. Code that counts it as speech would alter what the segment
        // says.
        QJsonArray array{QJsonObject{{"text", "[_BEG_]"}, {"offsets", times(fromMs, fromMs)}}};
        QString text;
        for (const Token& token : tokens) {
            // The division turns milliseconds into hundredths: a token from 100 ms gets 10.
            // Shifted by 2000 ms it has to become 210, so a splice must move this field in its own
            // unit along with the offsets.
            array.append(QJsonObject{{"text", token.text},
                                     {"offsets", times(token.fromMs, token.toMs)},
                                     {"t_dtw", token.fromMs / 10}});
            text += token.text;
        }
        // Offsets and text are present with or without tokens, so a segment made with withTokens
        // false can still be placed as a whole but gives no times for its words.
        QJsonObject segment{{"offsets", times(fromMs, toMs)}, {"text", text}};
        if (withTokens)
            segment.insert("tokens", array);
        return segment;
    }
    static QByteArray jsonOf(const QList<QJsonObject>& segments) {
        QJsonArray transcription;
        for (const QJsonObject& segment : segments)
            transcription.append(segment);
        // The language stands outside the segments so that a test can see whether a splice keeps
        // the rest of the JSON. toJson() indents and puts a space after each colon, on which the
        // searches for pieces such as "t_dtw": 210 depend.
        return QJsonDocument(QJsonObject{{"result", QJsonObject{{"language", "en"}}},
                                         {"transcription", transcription}})
            .toJson();
    }
    // The recognizer's JSON of a stretch: two segments from its start.
    static QByteArray stretchJson() {
        // The times count from the stretch's own start. With a shift of 2000 ms the two segments
        // come to lie at 2000-3000 and 3000-4000, and the token " 2" at 3500-3900.
        return jsonOf({jsonSegment(0, 1000, {{" text", 100, 500}, {" 1", 500, 900}}),
                       jsonSegment(1000, 2000, {{" text", 1100, 1500}, {" 2", 1500, 1900}})});
    }
    // "2000-3000 text 1" for each segment the JSON holds.
    static QStringList segmentsOf(const QByteArray& json) {
        // Reading goes through recognizerjson::parse(), so a comparison of these strings also
        // proves that the spliced JSON is still readable as the recognizer's. The pattern has no
        // space before %3 because the text brings its own.
        QStringList segments;
        for (const TimedSegment& segment : recognizerjson::parse(json).segments)
            segments << QStringLiteral("%1-%2%3")
                            .arg(segment.startMs)
                            .arg(segment.endMs)
                            .arg(segment.text);
        return segments;
    }

private slots:
    // The stretch's own JSON (timed from its start, here shifted by 2 s) in the place of the
    // job's segments within the range; a segment over an edge is cut by its tokens, each by
    // where its middle lies; one without tokens cannot be cut.
    void stretchJsonSpliced_data() {
        // The range from fromMs to toMs is on the job's timeline, whereas the stretch's JSON
        // counts from zero. The shift is the same 2000 ms in every row and is given in the test
        // itself.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("fromMs");
        QTest::addColumn<qint64>("toMs");
        QTest::addColumn<QStringList>("segments"); // empty: it cannot be done
        QTest::addColumn<QByteArray>("holds");     // a piece of the JSON written
        // The segments meet at 2000 and 5000. A range starting at 2000 only touches the first one,
        // which therefore stays whole, and a range up to 9000 covers the other two although the
        // last ends at 8000.
        const QList<QJsonObject> talk = {jsonSegment(0, 2000, {{" One", 100, 1800}}),
                                         jsonSegment(2000, 5000, {{" Tow", 2100, 4800}}),
                                         jsonSegment(5000, 8000, {{" Tree", 5100, 7800}})};
        const QStringList replaced = {"0-2000 One", "2000-3000 text 1", "3000-4000 text 2"};
        QTest::newRow("the segments within it replaced")
            << jsonOf(talk) << qint64(2000) << qint64(9000) << replaced
            << QByteArray("\"t_dtw\": 210");
        // The range is 2000-7000. " One" has its middle at 800 and stays, " Tow" at 3500 goes, so
        // the first segment now ends at 2000. " Tree" at 5550 goes and " Four" at 8150 stays, so
        // the last segment now starts at 7000.
        QTest::newRow("segments over its edges cut")
            << jsonOf({jsonSegment(0, 5000, {{" One", 100, 1500}, {" Tow", 2500, 4500}}),
                       jsonSegment(5000, 9000, {{" Tree", 5100, 6000}, {" Four", 7500, 8800}})})
            << qint64(2000) << qint64(7000)
            << QStringList{"0-2000 One", "2000-3000 text 1", "3000-4000 text 2", "7000-9000 Four"}
            << QByteArray("\"text\": \" Four\"");
        // The range ends at 3500, inside the second new segment. Once shifted, " text" has its
        // middle at 3300 and comes in, while " 2" at 3700 falls outside, so the segment is cut to
        // 3000-3500.
        QTest::newRow("a new segment over its end cut")
            << jsonOf(talk.mid(0, 1)) << qint64(2000) << qint64(3500)
            << QStringList{"0-2000 One", "2000-3000 text 1", "3000-3500 text"} << QByteArray();
        // The same three segments rebuilt from their offsets and text alone, so that this row
        // differs from the first one in nothing but the missing tokens.
        QList<QJsonObject> tokenless;
        for (const QJsonObject& segment : talk)
            tokenless << QJsonObject{{"offsets", segment.value("offsets")},
                                     {"text", segment.value("text")}};
        // The stretch does have tokens, but they must be dropped on the way in. Otherwise the
        // result would have token times for some segments and none for others.
        QTest::newRow("without tokens, within it: none come in")
            << jsonOf(tokenless) << qint64(2000) << qint64(9000) << replaced << QByteArray();
        // One segment runs from 0 to 8000 and the range begins at 2000. Nothing tells which of its
        // words were spoken before that, so the splice is refused rather than guessed.
        QTest::newRow("without tokens, over its edge")
            << jsonOf({jsonSegment(0, 8000, {{" One. Tow.", 100, 7000}}, false)}) << qint64(2000)
            << qint64(9000) << QStringList() << QByteArray();
        // This is valid JSON, but an array where the recognizer writes an object, so there are no
        // segments to put the stretch among.
        QTest::newRow("no recognizer's JSON") << QByteArray("[1, 2]") << qint64(2000)
                                              << qint64(9000) << QStringList() << QByteArray();
    }
    void stretchJsonSpliced() {
        QFETCH(QByteArray, json);
        QFETCH(qint64, fromMs);
        QFETCH(qint64, toMs);
        QFETCH(QStringList, segments);
        QFETCH(QByteArray, holds);
        const std::optional<QByteArray> spliced =
            stretchjson::spliced(json, stretchJson(), 2000, {fromMs, toMs});
        // A refusal is an empty optional. This comparison has to come before the early return, or
        // a splice refused by mistake would pass as a success.
        QCOMPARE(spliced.has_value(), !segments.isEmpty());
        if (!spliced)
            return;
        QCOMPARE(segmentsOf(*spliced), segments);
        // Tokens have to be in the result exactly when the job's own JSON had them, whatever the
        // stretch brings along.
        QCOMPARE(spliced->contains("\"tokens\""), json.contains("\"tokens\""));
        QVERIFY2(spliced->contains(holds), spliced->constData());
        QCOMPARE(recognizerjson::parse(*spliced).language, QStringLiteral("en"));
    }

    // Saved after several stretches: those whose rows the table holds are spliced in, in
    // order; one taken back, or covered by a later one, is left out; rows changed otherwise
    // mean the JSON cannot follow.
    void stretchJsonFollowsTheRows() {
        const QByteArray json = jsonOf({jsonSegment(0, 2000, {{" One", 100, 1800}}),
                                        jsonSegment(2000, 5000, {{" Tow", 2100, 4800}}),
                                        jsonSegment(5000, 8000, {{" Tree", 5100, 7800}})});
        // The rows differ only in their times; text, speaker and words keep their defaults in all
        // of them.
        const auto row = [](qint64 startMs, qint64 endMs) {
            TranscriptEntry entry;
            entry.startMs = startMs;
            entry.endMs = endMs;
            return entry;
        };
        const QList<TranscriptEntry> saved = {row(0, 2000), row(2000, 5000), row(5000, 8000)};
        // Each edit holds the range it replaced, the shift of its JSON, the JSON and the rows it
        // put into the table. Those rows are deliberately not the segments of the JSON, which has
        // two: whether an edit still stands is decided by its rows.
        const stretchjson::StretchEdit second{{2000, 5000}, 2000, stretchJson(), {row(2100, 4000)}};
        const stretchjson::StretchEdit third{{5000, 9000}, 5000, stretchJson(), {row(5100, 7000)}};
        // This one spans the whole recording, so the rows of any earlier edit disappear beneath
        // its own.
        const stretchjson::StretchEdit all{{0, 9000}, 0, stretchJson(), {row(100, 2000)}};
        struct Case {
            const char* name;
            QList<stretchjson::StretchEdit> edits;
            QList<TranscriptEntry> segments;
            QList<int> spliced; // the edits spliced in; none: it cannot follow
        };
        // In the second case the last row is the saved 5000-8000 again, so the third stretch no
        // longer counts. In the fourth the row 2100-3000 comes neither from the saved state nor
        // from the edit, which put in 2100-4000. In the last one the table equals the saved rows
        // although an edit is listed, and that too gives no JSON.
        const QList<Case> cases = {
            {"both held", {second, third}, {saved[0], row(2100, 4000), row(5100, 7000)}, {0, 1}},
            {"the later one taken back",
             {second, third},
             {saved[0], row(2100, 4000), saved[2]},
             {0}},
            {"covered by a later one", {second, all}, {row(100, 2000)}, {1}},
            {"changed otherwise", {second}, {saved[0], row(2100, 3000), saved[2]}, {}},
            {"none held", {third}, saved, {}},
        };
        for (const Case& c : cases) {
            // The expected bytes are built with the same splice function, one edit on top of the
            // other: the first starts from the job's JSON and the next from the result before it.
            // With no edit to splice the optional stays empty, which is how following() has to
            // report that it cannot follow.
            std::optional<QByteArray> expected;
            for (const int i : c.spliced)
                expected = stretchjson::spliced(expected.value_or(json), c.edits[i].json,
                                                c.edits[i].shiftMs, c.edits[i].range);
            // The optionals are compared whole, so two empty ones match and two filled ones must
            // agree byte for byte. The case's name is the failure message, since this loop has no
            // table rows to name it.
            QVERIFY2(stretchjson::following(json, c.edits, saved, c.segments) == expected, c.name);
        }
    }

    void readsEveryFormat_data() {
        // The enum travels as an int and is cast back in the test.
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<qint64>>("starts");
        // This is the speaker of the last entry only. The fixtures differ on the first one, which
        // has no label in the SRT but a 0 in the CSV.
        QTest::addColumn<QString>("speaker");
        // True when reading must report no problems at all. The rows with false still have to give
        // all their texts: a flaw in the file is reported, not a reason to refuse it.
        QTest::addColumn<bool>("clean");
        const QStringList both{"Hello there.", "How are you?"};
        const QList<qint64> times{0, 2500};
        const QList<qint64> untimed{-1, -1};
        const auto srt = int(TranscriptFileFormat::Srt);
        const auto vtt = int(TranscriptFileFormat::Vtt);
        QTest::newRow("srt") << srt << recognizerSrt() << both << times << "1" << true;
        QTest::newRow("vtt") << vtt << recognizerVtt() << both << times << "1" << true;
        QTest::newRow("txt") << int(TranscriptFileFormat::Txt) << recognizerTxt() << both << untimed
                             << "1" << true;
        QTest::newRow("lrc") << int(TranscriptFileFormat::Lrc) << recognizerLrc() << both << times
                             << "1" << true;
        QTest::newRow("csv") << int(TranscriptFileFormat::Csv) << recognizerCsv() << both << times
                             << "1" << true;
        // Only the line ends change, so the expected texts and times stay as they are. The
        // comparison with the original bytes at the end of the test makes sure that the CR LF
        // pairs are also written back.
        QByteArray crlf = recognizerSrt();
        crlf.replace("\n", "\r\n");
        // The three bytes in front are the UTF-8 byte order mark. It must not disturb the reading
        // of the first cue's number, and it has to be there again when the file is written.
        QTest::newRow("srt, CR LF and BOM")
            << srt << QByteArray("\xEF\xBB\xBF") + crlf << both << times << "1" << true;
        QByteArray vttCrlf = recognizerVtt();
        vttCrlf.replace("\n", "\r\n");
        QTest::newRow("vtt, CR LF") << vtt << vttCrlf << both << times << "1" << true;
        // The numbers run 7, 3 and no blank line separates the cues. The number and time lines of
        // the second cue must still end the first one, or they would become part of its text.
        QTest::newRow("srt, broken numbering, no blank line between cues")
            << srt
            << QByteArray("7\n00:00:00,000 --> 00:00:02,500\nHello there.\n"
                          "3\n00:00:02,500 --> 00:00:05,000\n(speaker 1) How are you?\n")
            << both << times << "1" << false;
        // "garbage" and "not a cue" give no entries but belong to the file, so they have to be in
        // the bytes written back. The last cue has no line end, and none may be added when nothing
        // is edited.
        QTest::newRow("srt, stray lines skipped, last line without line end")
            << srt
            << QByteArray("garbage\n\n1\n00:00:00,000 --> 00:00:02,500\nHello there.\n\n"
                          "not a cue\n\n2\n00:00:02,500 --> 00:00:05,000\n(speaker 1) How are you?")
            << both << times << "1" << false;
        // The entries stay in the order of the file, 2500 before 0, and the disorder is only
        // reported. Sorting them here would put the texts given for writing against the wrong
        // cues.
        QTest::newRow("srt, unsorted")
            << srt
            << QByteArray("1\n00:00:02,500 --> 00:00:05,000\nHow are you?\n\n"
                          "2\n00:00:00,000 --> 00:00:02,500\nHello there.\n\n")
            << QStringList{"How are you?", "Hello there."} << QList<qint64>{2500, 0} << "" << false;
        // The times leave out the hours, so 00:02.500 is 2500 ms. The NOTE block, the identifier
        // "intro" and the settings behind the end time must not get into any text.
        QTest::newRow("vtt, no header, a NOTE, cue settings, identifiers")
            << vtt
            << QByteArray("NOTE made by hand\n\nintro\n00:00.000 --> 00:02.500 align:start\n"
                          "Hello there.\n\n00:02.500 --> 00:05.000\nHow are you?\n")
            << both << times << "" << false;
    }

    void readsEveryFormat() {
        QFETCH(int, format);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, texts);
        QFETCH(QList<qint64>, starts);
        QFETCH(QString, speaker);
        QFETCH(bool, clean);
        const TranscriptDocument document =
            TranscriptDocument::parse(TranscriptFileFormat(format), bytes);
        QCOMPARE(textsOf(document), texts);
        QList<qint64> read;
        for (const TranscriptEntry& entry : document.entries())
            read << entry.startMs;
        QCOMPARE(read, starts);
        // A mismatch in the texts above has already ended the test, so the list is not empty when
        // last() is called.
        QCOMPARE(document.entries().last().speaker, speaker);
        QVERIFY2(document.problems().isEmpty() == clean,
                 qPrintable(document.problems().join(QStringLiteral("; "))));
        // Nothing edited: the very same bytes.
        QCOMPARE(document.bytesWithTexts(textsOf(document)), bytes);
    }

    void problemsSayWhatWasSkipped() {
        // One file with three flaws: the first line belongs to no cue, the numbers go from 1 to 5,
        // and the second cue starts at 2000 ms while the first runs to 3000. Only fragments of the
        // messages are compared, which leaves their wording free.
        const TranscriptDocument document = TranscriptDocument::parse(
            TranscriptFileFormat::Srt,
            "junk\n\n1\n00:00:01,000 --> 00:00:03,000\nA\n\n5\n00:00:02,000 --> "
            "00:00:04,000\nB\n\n");
        const QString problems = document.problems().join(QStringLiteral("; "));
        QVERIFY2(problems.contains(QStringLiteral("(line 1)")), qPrintable(problems));
        QVERIFY2(problems.contains(QStringLiteral("numbers")), qPrintable(problems));
        QVERIFY2(problems.contains(QStringLiteral("overlapping")), qPrintable(problems));
    }

    // The expected bytes are spelled out in full for each format, so that labels, leading spaces
    // and headers are checked along with the new text. The text contains quotation marks because
    // CSV has to escape them and the others must not.
    void editsChangeOnlyTheTexts_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("srt") << int(TranscriptFileFormat::Srt) << recognizerSrt()
                             << QByteArray("1\n00:00:00,000 --> 00:00:02,500\n Hello there.\n\n"
                                           "2\n00:00:02,500 --> 00:00:05,000\n(speaker 1) How "
                                           "\"are\" we?\n\n");
        QTest::newRow("vtt") << int(TranscriptFileFormat::Vtt) << recognizerVtt()
                             << QByteArray("WEBVTT\n\n00:00:00.000 --> 00:00:02.500\n Hello "
                                           "there.\n\n00:00:02.500 --> 00:00:05.000\n<v "
                                           "Speaker1> How \"are\" we?\n\n");
        QTest::newRow("txt") << int(TranscriptFileFormat::Txt) << recognizerTxt()
                             << QByteArray(" Hello there.\n(speaker 1) How \"are\" we?\n");
        QTest::newRow("lrc") << int(TranscriptFileFormat::Lrc) << recognizerLrc()
                             << QByteArray("[by:whisper.cpp]\n[00:00.00] Hello there.\n"
                                           "[00:02.50](speaker 1) How \"are\" we?\n");
        // Within a quoted field a quotation mark is written with a backslash before it, not
        // doubled. The space after the opening quotation mark belongs to the file and stays,
        // although the entry's text does not have it.
        QTest::newRow("csv") << int(TranscriptFileFormat::Csv) << recognizerCsv()
                             << QByteArray("start,end,speaker,text\n0,2500,0,\" Hello "
                                           "there.\"\n2500,5000,1,\" How \\\"are\\\" we?\"\n");
        QByteArray crlf = recognizerSrt();
        crlf.replace("\n", "\r\n");
        QByteArray crlfExpected = "1\n00:00:00,000 --> 00:00:02,500\n Hello there.\n\n2\n"
                                  "00:00:02,500 --> 00:00:05,000\n(speaker 1) How \"are\" we?\n\n";
        crlfExpected.replace("\n", "\r\n");
        QTest::newRow("srt, CR LF") << int(TranscriptFileFormat::Srt) << crlf << crlfExpected;
        // Bytes that are not UTF-8 (Latin-1) in a cue that is not edited are written back as
        // they were, also after a four-byte character before the edit.
        QTest::newRow("srt, Latin-1 kept")
            << int(TranscriptFileFormat::Srt)
            << QByteArray("1\n00:00:00,000 --> 00:00:02,500\n Caf\xe9 \xF0\x9F\x98\x80 th\xe9.\n\n"
                          "2\n00:00:02,500 --> 00:00:05,000\n(speaker 1) How are you?\n\n")
            << QByteArray("1\n00:00:00,000 --> 00:00:02,500\n Caf\xe9 \xF0\x9F\x98\x80 th\xe9.\n\n"
                          "2\n00:00:02,500 --> 00:00:05,000\n(speaker 1) How \"are\" we?\n\n");
        // The last byte, \xff, is not valid UTF-8 and has no line end after it. Decoding cannot
        // represent it, so it survives only if the unedited parts are copied from the original
        // bytes.
        QTest::newRow("txt, Latin-1 kept")
            << int(TranscriptFileFormat::Txt)
            << QByteArray(" Caf\xe9.\n(speaker 1) How are you?\n\xff")
            << QByteArray(" Caf\xe9.\n(speaker 1) How \"are\" we?\n\xff");
        // The invalid byte lies in the row before the edited one, so the place of the edit must be
        // right even though decoding turns that single byte into a character which takes three
        // bytes in UTF-8.
        QTest::newRow("csv, Latin-1 kept")
            << int(TranscriptFileFormat::Csv)
            << QByteArray("start,end,speaker,text\n0,2500,0,\" Caf\xe9.\"\n2500,5000,1,\" How are "
                          "you?\"\n")
            << QByteArray("start,end,speaker,text\n0,2500,0,\" Caf\xe9.\"\n2500,5000,1,\" How "
                          "\\\"are\\\" we?\"\n");
    }

    void editsChangeOnlyTheTexts() {
        QFETCH(int, format);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        const TranscriptDocument document =
            TranscriptDocument::parse(TranscriptFileFormat(format), bytes);
        QStringList texts = textsOf(document);
        // Only the second entry is given a new text, without label or leading space: the writer
        // must put it between what the file already has around it. Positions cannot be taken from
        // the decoded text as they stand, since the four bytes F0 9F 98 80 become two QChar units.
        texts[1] = QStringLiteral("How \"are\" we?");
        QCOMPARE(document.bytesWithTexts(texts), expected);
        // And the edited file reads back as edited.
        QCOMPARE(textsOf(TranscriptDocument::parse(TranscriptFileFormat(format), expected)), texts);
    }

    void aTextGivenToAnEmptyCueGetsItsOwnLine() {
        // The first cue has an empty line for its text and then the blank line that separates it.
        // The second has only the separating line. Writing its text there without adding a line
        // would let the number of the third cue follow directly.
        const QByteArray bytes = "1\n00:00:00,000 --> 00:00:01,000\n\n\n"
                                 "2\n00:00:01,000 --> 00:00:02,000\n\n3\n00:00:02,000 --> "
                                 "00:00:03,000\nC\n";
        const TranscriptDocument document =
            TranscriptDocument::parse(TranscriptFileFormat::Srt, bytes);
        QCOMPARE(textsOf(document), (QStringList{"", "", "C"}));
        const QByteArray written = document.bytesWithTexts({"A", "B", "C"});
        // The written file is read again instead of compared by bytes: what counts is that each
        // text belongs to its own cue, with no cue lost or joined to its neighbour.
        QCOMPARE(textsOf(TranscriptDocument::parse(TranscriptFileFormat::Srt, written)),
                 (QStringList{"A", "B", "C"}));
    }

    void modelShowsTheSegments() {
        SegmentModel model;
        model.setSegments(
            TranscriptDocument::parse(TranscriptFileFormat::Srt, recognizerSrt()).entries());
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Speaker"));
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("0:00:02.500"));
        QCOMPARE(model.index(1, 2).data().toString(), QStringLiteral("1"));
        QCOMPARE(model.index(1, 3).data().toString(), QStringLiteral("How are you?"));
        // The text can be edited and the times cannot. The flags only guide a view, so setData()
        // must refuse a time by itself as well.
        QVERIFY(model.flags(model.index(1, 3)).testFlag(Qt::ItemIsEditable));
        QVERIFY(!model.flags(model.index(1, 0)).testFlag(Qt::ItemIsEditable));
        QVERIFY(!model.setData(model.index(1, 0), QStringLiteral("9")));

        // Editing marks the model modified; editing back to the original clears it.
        QSignalSpy modified(&model, &SegmentModel::modifiedChanged);
        QVERIFY(model.setData(model.index(0, 3), QStringLiteral("Hi.")));
        QVERIFY(model.isModified());
        QVERIFY(model.setData(model.index(0, 3), QStringLiteral("Hello there.")));
        QVERIFY(!model.isModified());
        // One signal when the text first differs and one when it is the original again. The model
        // compares with the text as read; it does not merely remember that something was edited.
        QCOMPARE(modified.count(), 2);

        // Without any speaker label there is no speaker column.
        model.setSegments(TranscriptDocument::parse(TranscriptFileFormat::Txt, "a\nb\n").entries());
        QCOMPARE(model.columnCount(), 3);
        // Without the speaker column the text moves from column 3 to column 2. Callers therefore
        // have to ask column() for the place instead of keeping a fixed number.
        QCOMPARE(model.column(SegmentModel::TextColumn), 2);
    }

    void modelFindsTheSegmentAtAPosition() {
        // Unsorted, overlapping, with a gap.
        const TranscriptDocument document = TranscriptDocument::parse(
            TranscriptFileFormat::Srt, "1\n00:00:05,000 --> 00:00:08,000\nC\n\n"
                                       "2\n00:00:00,000 --> 00:00:02,000\nA\n\n"
                                       "3\n00:00:01,500 --> 00:00:04,000\nB\n\n");
        SegmentModel model;
        model.setSegments(document.entries());
        // The row is the one in the table, not the rank by time: the segment that starts at 0 is
        // in row 1. Position 1600 lies in both A (0-2000) and B (1500-4000), and 4500 falls in the
        // gap before C, which gives -1.
        QCOMPARE(model.rowAt(0), 1);
        QCOMPARE(model.rowAt(1000), 1);
        QCOMPARE(model.rowAt(1600), 2); // the later start wins where two overlap
        QCOMPARE(model.rowAt(3999), 2);
        QCOMPARE(model.rowAt(4500), -1);
        QCOMPARE(model.rowAt(7000), 0);
        QCOMPARE(model.rowAt(9000), -1);

        QSignalSpy changed(&model, &SegmentModel::dataChanged);
        model.setCurrentRow(2);
        QVERIFY(model.index(2, 0).data(SegmentModel::CurrentRole).toBool());
        model.setCurrentRow(0);
        QVERIFY(!model.index(2, 1).data(SegmentModel::CurrentRole).toBool());
        QVERIFY(model.index(0, 1).data(SegmentModel::CurrentRole).toBool());
        // The first call repaints only the new row, since none was current before. The second
        // repaints the row that was current and the new one, which makes three signals.
        QCOMPARE(changed.count(), 3);
    }

    // A very long segment (a recognizer gone astray) is shown cut, so the table paints at
    // once; editing, searching and saving have the whole text.
    void aVeryLongSegmentIsShownCut() {
        // The marker END makes the text 300003 characters long and sits far behind the place where
        // the display is cut, so finding it later proves that the whole text was searched.
        const QString longText = QString(300000, QLatin1Char('a')) + QStringLiteral("END");
        const QByteArray srt = "1\n00:00:00,000 --> 00:00:01,000\n" + longText.toUtf8() +
                               "\n\n2\n00:00:01,000 --> 00:00:02,000\nShort.\n\n";
        const TranscriptDocument document =
            TranscriptDocument::parse(TranscriptFileFormat::Srt, srt);
        SegmentModel model;
        model.setSegments(document.entries());
        const QModelIndex cell = model.index(0, model.column(SegmentModel::TextColumn));
        // The tooltip is held to the same limit as the cell. The bound of 1100 includes the note
        // on the full length, so the note has to be added after cutting.
        for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
            const QString shown = cell.data(role).toString();
            QVERIFY(shown.size() < 1100);
            QVERIFY2(shown.endsWith(QStringLiteral("(300003 characters in all)")),
                     qPrintable(shown.right(60)));
        }
        QCOMPARE(cell.data(Qt::EditRole).toString(), longText);
        QCOMPARE(model.index(1, model.column(SegmentModel::TextColumn)).data().toString(),
                 QStringLiteral("Short."));
        QCOMPARE(
            segmentsearch::find(model.texts(), QStringLiteral("END"), {}, false, Qt::CaseSensitive)
                .row,
            0);
        // The short row is edited so that the file really is written with a change. The long text
        // beside it has to come out in full, not as the shortened form that is shown.
        model.setText(1, QStringLiteral("Long."));
        QCOMPARE(document.bytesWithTexts(model.texts()),
                 QByteArray(srt).replace("Short.", "Long."));
    }

    // Undo takes back one edit, or all of one Replace All; a new edit drops the redo side;
    // undone to the text as read, the model is unmodified again.
    void undoAndRedo() {
        SegmentModel model;
        model.setSegments(
            TranscriptDocument::parse(TranscriptFileFormat::Txt, "a cat\nno\na cat, a cat\n")
                .entries());
        QSignalSpy history(&model, &SegmentModel::historyChanged);
        QVERIFY(!model.canUndo() && !model.canRedo());
        model.setText(1, QStringLiteral("yes"));
        // The return value counts matches, not rows: one in the first row and two in the third. In
        // the history the three are nevertheless a single step.
        QCOMPARE(segmentsearch::replaceAll(model, QStringLiteral("cat"), QStringLiteral("dog"),
                                           Qt::CaseSensitive),
                 3);
        QCOMPARE(model.texts(), (QStringList{"a dog", "yes", "a dog, a dog"}));
        // undo() returns the row its step touched, or the first of them when there were several,
        // here 0 and then 1 for the single edit. With nothing left it returns -1 and changes
        // nothing.
        QCOMPARE(model.undo(), 0);
        QCOMPARE(model.texts(), (QStringList{"a cat", "yes", "a cat, a cat"}));
        QCOMPARE(model.undo(), 1);
        QVERIFY(!model.isModified());
        QVERIFY(!model.canUndo());
        QCOMPARE(model.undo(), -1);
        QCOMPARE(model.redo(), 1);
        QCOMPARE(model.redo(), 0);
        QCOMPARE(model.texts(), (QStringList{"a dog", "yes", "a dog, a dog"}));
        QVERIFY(model.isModified());
        // The undo puts Replace All on the redo side, and the edit that follows has to discard it.
        // Its texts belong to a state that no longer exists after that edit.
        QCOMPARE(model.undo(), 0);
        model.setText(2, QStringLiteral("end"));
        QVERIFY(!model.canRedo());
        QVERIFY(history.count() > 0);
        // New segments start a new history.
        model.setSegments(TranscriptDocument::parse(TranscriptFileFormat::Txt, "x\n").entries());
        QVERIFY(!model.canUndo() && !model.canRedo());
    }

    // A stretch transcribed again replaces rows as one step among the text edits: each undo
    // gives back the rows, texts and corrections of its moment, and an undone replacement
    // that was saved is a correction again.
    void rowsReplacedAmongEdits() {
        SegmentModel model;
        model.setSegments(
            TranscriptDocument::parse(TranscriptFileFormat::Srt, recognizerSrt()).entries());
        QSignalSpy modified(&model, &SegmentModel::modifiedChanged);
        // This correction comes before the rows are replaced and lies in a row below them. It must
        // move with its row from index 1 to 2 and back again on undo.
        model.setText(1, QStringLiteral("How are you doing?"));
        TranscriptEntry hi;
        hi.startMs = 0;
        hi.endMs = 1000;
        hi.text = QStringLiteral("Hi.");
        hi.words = {{0, 500, QStringLiteral(" Hi.")}};
        // The copy takes over the words of the first entry, which would be wrong for its own times
        // and text, so they are cleared.
        TranscriptEntry there = hi;
        there.startMs = 1000;
        there.endMs = 2500;
        there.text = QStringLiteral("There.");
        there.words.clear();
        // Both numbers are rows and the second is included: 0, 0 takes out one row, and with two
        // put in the table grows from two to three.
        model.replaceRows(0, 0, {hi, there});
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.texts(), (QStringList{"Hi.", "There.", "How are you doing?"}));
        QCOMPARE(model.segment(0).words.size(), 1);
        QCOMPARE(model.segment(2).speaker, QStringLiteral("1"));
        model.setText(0, QStringLiteral("Hello."));
        QVERIFY(model.isModified());

        // The undone step is the text edit made on a new row, so the new rows themselves remain
        // until the next undo.
        QCOMPARE(model.undo(), 0);
        QCOMPARE(model.texts(), (QStringList{"Hi.", "There.", "How are you doing?"}));
        QCOMPARE(model.undo(), 0);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.texts(), (QStringList{"Hello there.", "How are you doing?"}));
        // The old row comes back with its own times, not only with its text: it ends at 2500
        // again, where the new first row ended at 1000.
        QCOMPARE(model.segment(0).endMs, qint64(2500));
        QCOMPARE(model.undo(), 1);
        QVERIFY(!model.isModified());
        // One signal for the first edit and one for the last undo. The steps between leave the
        // model modified throughout and so must not signal again.
        QCOMPARE(modified.count(), 2);

        QCOMPARE(model.redo(), 1);
        QCOMPARE(model.redo(), 0);
        QCOMPARE(model.rowCount(), 3);
        // The lookup by time has to follow the redone rows: 1500 lies in the second new one,
        // 1000-2500, while before the replacement it was in row 0.
        QCOMPARE(model.rowAt(1500), 1);
        // Saving moves the reference for "unmodified" to the present rows and keeps the history.
        // That is why the undo afterwards makes the model modified, even though it leads back to a
        // first row exactly as it was once read.
        model.markSaved();
        QVERIFY(!model.isModified());
        QCOMPARE(model.undo(), 0);
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(model.isModified());
        QCOMPARE(model.redo(), 0);
        QVERIFY(!model.isModified());
    }

    void findAndReplace() {
        SegmentModel model;
        model.setSegments(
            TranscriptDocument::parse(TranscriptFileFormat::Txt, "the cat\nno\nThe end, the end\n")
                .entries());
        using segmentsearch::Match;
        // An empty match starts the search at the beginning. The fourth argument reverses the
        // direction: false searches forward and true backward.
        Match match = segmentsearch::find(model.texts(), QStringLiteral("the"), {}, false,
                                          Qt::CaseInsensitive);
        QCOMPARE(match.row, 0);
        QCOMPARE(match.position, 0);
        match = segmentsearch::find(model.texts(), QStringLiteral("the"), match, false,
                                    Qt::CaseInsensitive);
        QCOMPARE(match.row, 2);
        QCOMPARE(match.position, 0);
        // The previous match is passed in and the search goes on behind it. Case now counts, so
        // "The" at 0 would no longer match, and the next one is in the same row at 9, after the
        // nine characters of "The end, ".
        match = segmentsearch::find(model.texts(), QStringLiteral("the"), match, false,
                                    Qt::CaseSensitive);
        QCOMPARE(match.row, 2);
        QCOMPARE(match.position, 9);
        // On past the last one, back to the first.
        match = segmentsearch::find(model.texts(), QStringLiteral("the"), match, false,
                                    Qt::CaseSensitive);
        QCOMPARE(match.row, 0);
        // Backward from the first row, the search wraps around the other way to the last match of
        // the last row.
        match = segmentsearch::find(model.texts(), QStringLiteral("the"), match, true,
                                    Qt::CaseSensitive);
        QCOMPARE(match.row, 2);
        QCOMPARE(match.position, 9);
        QVERIFY(!segmentsearch::find(model.texts(), QStringLiteral("dog"), {}, false,
                                     Qt::CaseInsensitive)
                     .isValid());

        // Replace one: the next match comes back, the replacement is not searched again.
        match = segmentsearch::replace(model, {0, 0, 3}, QStringLiteral("the"),
                                       QStringLiteral("the the"), Qt::CaseSensitive);
        // The match was given as row 0, position 0, length 3, so only these three characters are
        // exchanged.
        QCOMPARE(model.text(0), QStringLiteral("the the cat"));
        // The replacement contains the searched text twice. Were the search to resume at its
        // start, it would find its own result and each further replacement would make the row
        // longer.
        QCOMPARE(match.row, 2);
        // Two matches in the first row, left by the replacement before, and two in the last, where
        // case is now ignored. Nothing is found in the "no" between them.
        QCOMPARE(segmentsearch::replaceAll(model, QStringLiteral("the"), QStringLiteral("a"),
                                           Qt::CaseInsensitive),
                 4);
        QCOMPARE(model.texts(), (QStringList{"a a cat", "no", "a end, a end"}));
        QVERIFY(model.isModified());
    }

    void savesEveryFormatOfTheJob() {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("talk-it"));
        QVERIFY(writeFile(base + ".srt", recognizerSrt()));
        QVERIFY(writeFile(base + ".vtt", recognizerVtt()));
        QVERIFY(writeFile(base + ".txt", recognizerTxt()));
        QVERIFY(writeFile(base + ".lrc", recognizerLrc()));
        QVERIFY(writeFile(base + ".csv", recognizerCsv()));
        // This file and the media start with the same name but are not transcripts of the job. The
        // set must neither count them among its five files nor write to them.
        QVERIFY(writeFile(base + ".out.txt", "raw"));
        QVERIFY(writeFile(dir.filePath("talk.mp3"), "media"));

        TranscriptSet set;
        QString error;
        // Opened from the VTT, the segments still come from the SRT.
        QVERIFY2(set.open(base + ".vtt", &error), qPrintable(error));
        QCOMPARE(set.primary().document.format(), TranscriptFileFormat::Srt);
        QCOMPARE(set.files().size(), 5);
        QVERIFY(set.changedOnDisk().isEmpty());

        // Saving unedited texts writes nothing.
        TranscriptSet::SaveReport report = set.save(textsOf(set.primary().document));
        QVERIFY(report.ok());
        QVERIFY(report.written.isEmpty());
        // Each file is accounted for even when there is nothing to do. The formats with labels and
        // leading spaces also count as unchanged, as their texts are compared and not their raw
        // lines.
        QCOMPARE(report.unchanged.size(), 5);

        // A second name of the old file keeps the old content: the new file was written
        // beside it and renamed over it, never written into.
        const QString oldName = dir.filePath(QStringLiteral("old.srt.link"));
        // A hard link names the same file contents. If saving wrote into the existing file the
        // link would show the new text; renaming a new file over the name leaves the link with the
        // old one.
        QVERIFY(::link(QFile::encodeName(base + ".srt").constData(),
                       QFile::encodeName(oldName).constData()) == 0);
        report = set.save({QStringLiteral("Hello, there."), QStringLiteral("How are you?")});
        QVERIFY(report.ok());
        QCOMPARE(report.written.size(), 5);
        // The texts were given without the leading space, and it is there again in every format,
        // as is the label of the second segment that was not edited.
        QVERIFY(testfiles::readAll(base + ".srt").contains("\n Hello, there.\n"));
        QVERIFY(testfiles::readAll(base + ".vtt").contains("\n Hello, there.\n"));
        QCOMPARE(testfiles::readAll(base + ".txt"),
                 QByteArray(" Hello, there.\n(speaker 1) How are you?\n"));
        QVERIFY(testfiles::readAll(base + ".lrc").contains("[00:00.00] Hello, there.\n"));
        QVERIFY(testfiles::readAll(base + ".csv").contains("0,2500,0,\" Hello, there.\"\n"));
        QCOMPARE(testfiles::readAll(base + ".out.txt"), QByteArray("raw"));
        QCOMPARE(testfiles::readAll(dir.filePath("talk.mp3")), QByteArray("media"));
        // The link is also the eighth file counted next, beside the five transcripts, the .out.txt
        // and the media. Any temporary file left behind would raise that number.
        QCOMPARE(testfiles::readAll(oldName), recognizerSrt());
        // The temporary files are gone again.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 8);
        // The set has to take its own writing as the new known state, or every save would look
        // like a change made by someone else.
        QVERIFY(set.changedOnDisk().isEmpty());
    }

    // The files whisper-cli 1.9.1 wrote with -di for a mono recording (every speaker "?"),
    // as recorded.
    void theRecognizersOwnFilesAreCorrected() {
        const QList<std::pair<const char*, QByteArray>> recorded = {
            {".srt", "1\n00:00:00,000 --> 00:00:01,000\n(speaker ?) Tiny test model.\n\n2\n"
                     "00:00:01,500 --> 00:00:02,500\n(speaker ?) Meaningless text.\n\n"},
            {".vtt", "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\n<v Speaker?> Tiny test model.\n\n"
                     "00:00:01.500 --> 00:00:02.500\n<v Speaker?> Meaningless text.\n\n"},
            {".txt", "(speaker ?) Tiny test model.\n(speaker ?) Meaningless text.\n"},
            {".lrc", "[by:whisper.cpp]\n[00:00.00](speaker ?) Tiny test model.\n"
                     "[00:01.50](speaker ?) Meaningless text.\n"},
            {".csv", "start,end,speaker,text\n0,1000,?,\" Tiny test model.\"\n1500,2500,?,\" "
                     "Meaningless text.\"\n"},
        };
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("talk-en"));
        for (const auto& [suffix, bytes] : recorded)
            QVERIFY(writeFile(base + suffix, bytes));
        TranscriptSet set;
        QVERIFY(set.open(base + ".srt", nullptr));
        QCOMPARE(set.files().size(), 5);
        // A label of "?" is an ordinary speaker name here and must not be noted as a problem in
        // any of the formats.
        QVERIFY(set.readingNotes().isEmpty());
        for (const TranscriptSet::File& file : set.files()) {
            QCOMPARE(textsOf(file.document),
                     (QStringList{"Tiny test model.", "Meaningless text."}));
            QCOMPARE(file.document.entries().first().speaker, QStringLiteral("?"));
        }
        const TranscriptSet::SaveReport report =
            set.save({QStringLiteral("Tiny test model."), QStringLiteral("Meaningful text.")});
        QVERIFY(report.ok());
        QCOMPARE(report.written.size(), 5);
        for (const auto& [suffix, bytes] : recorded) {
            // The word occurs once in each file, so this replacement gives exactly the expected
            // result. Everything else, including the CSV's quotation marks and the blank line at
            // the end of the SRT, has to stay as it was.
            QByteArray expected = bytes;
            expected.replace("Meaningless", "Meaningful");
            QCOMPARE(testfiles::readAll(base + suffix), expected);
        }
    }

    // A speaker renamed, merged into another or given to one segment, in the model: each is
    // one step that Undo takes back whole and Redo makes again.
    void speakersRenamedMergedAndSet() {
        // The first speaker has two segments with another one between them, so a rename has to
        // reach rows 0 and 2 and leave row 1 alone.
        SegmentModel model;
        model.setSegments(TranscriptDocument::parse(TranscriptFileFormat::Txt,
                                                    "(speaker 0) a\n(speaker 1) b\n(speaker 0) "
                                                    "c\n(speaker 2) d\n")
                              .entries());
        QSignalSpy speakersChanged(&model, &SegmentModel::speakersChanged);
        QVERIFY(model.hasSpeakers());
        QCOMPARE(model.speakerNames(), (QStringList{"0", "1", "2"}));
        // The result is the number of segments renamed. Spaces are trimmed at the ends and reduced
        // to one inside, so " Dr  Rossi " is kept as "Dr Rossi".
        QCOMPARE(model.renameSpeaker(QStringLiteral("0"), QStringLiteral(" Dr  Rossi ")), 2);
        QCOMPARE(model.speakers(), (QStringList{"Dr Rossi", "1", "Dr Rossi", "2"}));
        QCOMPARE(speakersChanged.count(), 1);
        // A rename to another speaker's name merges the two.
        QCOMPARE(model.renameSpeaker(QStringLiteral("2"), QStringLiteral("1")), 1);
        // The names are listed in the order in which they first occur, each once. After the merge
        // row 3 adds no name of its own.
        QCOMPARE(model.speakerNames(), (QStringList{"Dr Rossi", "1"}));
        QVERIFY(model.setSpeaker(2, QStringLiteral("1")));
        QCOMPARE(model.speakers(), (QStringList{"Dr Rossi", "1", "1", "1"}));
        QCOMPARE(model.segmentsOf(QStringLiteral("1")), 3);
        // Nothing to do: no step.
        QVERIFY(!model.setSpeaker(0, QStringLiteral("  ")));
        // What would end a label in some format is left out of the name.
        QCOMPARE(SegmentModel::speakerName(QStringLiteral(" Rossi (MD), <Chair> ")),
                 QStringLiteral("Rossi MD Chair"));
        // Neither an unknown speaker nor a rename to the same name makes a step. The undos below
        // depend on this: the first of them has to reach the change of row 2.
        QCOMPARE(model.renameSpeaker(QStringLiteral("nobody"), QStringLiteral("x")), 0);
        QCOMPARE(model.renameSpeaker(QStringLiteral("1"), QStringLiteral("1")), 0);
        QCOMPARE(model.data(model.index(2, model.column(SegmentModel::SpeakerColumn))),
                 QVariant(QStringLiteral("1")));
        QVERIFY(model.flags(model.index(0, model.column(SegmentModel::SpeakerColumn))) &
                Qt::ItemIsEditable);

        // Back through the steps in turn: the speaker set in row 2, then the merge that changed
        // row 3, then the rename that began at row 0.
        QCOMPARE(model.undo(), 2);
        QCOMPARE(model.undo(), 3);
        // After the merge is undone only row 3 returns to "2", while row 1, which was "1" all
        // along, stays. A step has to remember the rows it changed, because the name alone no
        // longer tells them apart.
        QCOMPARE(model.speakers(), (QStringList{"Dr Rossi", "1", "Dr Rossi", "2"}));
        QCOMPARE(model.undo(), 0);
        QCOMPARE(model.speakers(), (QStringList{"0", "1", "0", "2"}));
        QVERIFY(!model.isModified());
        QCOMPARE(model.redo(), 0);
        QCOMPARE(model.redo(), 3);
        QCOMPARE(model.speakers(), (QStringList{"Dr Rossi", "1", "Dr Rossi", "1"}));
        QVERIFY(model.isModified());
        // A text edit and a speaker change of one row: the row is modified until both are
        // taken back.
        model.setText(1, QStringLiteral("B"));
        QCOMPARE(model.undo(), 1);
        QCOMPARE(model.undo(), 3);
        QCOMPARE(model.undo(), 0);
        QVERIFY(!model.isModified());

        // Rows transcribed again after a rename, then taken back: the renamed speakers return.
        QCOMPARE(model.renameSpeaker(QStringLiteral("1"), QStringLiteral("Ann")), 1);
        TranscriptEntry fresh;
        fresh.text = QStringLiteral("b c");
        fresh.speaker = QStringLiteral("3");
        // Rows 1 and 2 are replaced by one, so four rows become three. The new row brings its own
        // speaker, which has nothing to do with the renames made before.
        model.replaceRows(1, 2, {fresh});
        QCOMPARE(model.speakers(), (QStringList{"0", "3", "2"}));
        model.undo();
        // Row 1 returns as "Ann", the name it had when it was replaced, not as the "1" that was
        // read. The rename is still in force, so the model stays modified.
        QCOMPARE(model.speakers(), (QStringList{"0", "Ann", "0", "2"}));
        QVERIFY(model.isModified());

        // Without speakers there is no column to set one in.
        model.setSegments(TranscriptDocument::parse(TranscriptFileFormat::Txt, "x\n").entries());
        QVERIFY(!model.setSpeaker(0, QStringLiteral("Ann")));
        QVERIFY(!model.canUndo());
    }

    // The names are saved into every format of the job, in each format's label, and read
    // back from it; a segment that had no label gets one, and a name another speaker already
    // has is written as that file spells it.
    void speakersAreSavedIntoEveryFormat_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray ass =
            "[Script Info]\nScriptType: v4.00+\n\n[Events]\nFormat: Layer, Start, End, Style, "
            "Name, MarginL, MarginR, MarginV, Effect, Text\n"
            "Dialogue: 0,0:00:00.00,0:00:02.50,Default,,0,0,0,,Hello there.\n"
            "Dialogue: 0,0:00:02.50,0:00:05.00,Default,Speaker 1,0,0,0,,How are you?\n"
            "Dialogue: 0,0:00:05.00,0:00:06.00,Default,Speaker 2,0,0,0,,Fine.\n";
        // The Name field of the first line is empty, so "Default,,0" occurs only there. It becomes
        // "Speaker 1" and not "1", because the second line already spells that speaker so. The new
        // name is written without a prefix.
        QByteArray assExpected = ass;
        assExpected.replace("Default,,0", "Default,Speaker 1,0")
            .replace("Default,Speaker 2", "Default,Dr Rossi");
        // The new label goes behind the leading space of the first text. SRT keeps its "speaker"
        // in front of a real name too, which gives "(speaker Dr Rossi)".
        QTest::newRow("srt") << ".srt" << speakerSrt()
                             << QByteArray("1\n00:00:00,000 --> 00:00:02,500\n (speaker 1) Hello "
                                           "there.\n\n2\n00:00:02,500 --> 00:00:05,000\n"
                                           "(speaker 1) How are you?\n\n3\n00:00:05,000 --> "
                                           "00:00:06,000\n(speaker Dr Rossi) Fine.\n\n");
        // The last cue has a closing tag and no space after the opening one, and both have to stay
        // so. An existing speaker keeps the file's "Speaker1", whereas a new name stands alone in
        // the tag.
        QTest::newRow("vtt") << ".vtt"
                             << QByteArray("WEBVTT\n\n00:00:00.000 --> 00:00:02.500\n Hello "
                                           "there.\n\n00:00:02.500 --> 00:00:05.000\n<v "
                                           "Speaker1> How are you?\n\n00:00:05.000 --> "
                                           "00:00:06.000\n<v Speaker2>Fine.</v>\n\n")
                             << QByteArray("WEBVTT\n\n00:00:00.000 --> 00:00:02.500\n <v "
                                           "Speaker1> Hello there.\n\n00:00:02.500 --> "
                                           "00:00:05.000\n<v Speaker1> How are you?\n\n"
                                           "00:00:05.000 --> 00:00:06.000\n<v Dr "
                                           "Rossi>Fine.</v>\n\n");
        QTest::newRow("txt") << ".txt"
                             << QByteArray(" Hello there.\n(speaker 1) How are you?\n(speaker 2) "
                                           "Fine.\n")
                             << QByteArray(" (speaker 1) Hello there.\n(speaker 1) How are "
                                           "you?\n(speaker Dr Rossi) Fine.\n");
        QTest::newRow("lrc") << ".lrc"
                             << QByteArray("[by:whisper.cpp]\n[00:00.00] Hello there.\n"
                                           "[00:02.50](speaker 1) How are you?\n"
                                           "[00:05.00](speaker 2) Fine.\n")
                             << QByteArray("[by:whisper.cpp]\n[00:00.00] (speaker 1) Hello "
                                           "there.\n[00:02.50](speaker 1) How are you?\n"
                                           "[00:05.00](speaker Dr Rossi) Fine.\n");
        // The first segment has a 0 here, not an empty field, so a number is exchanged instead of
        // a label being added.
        QTest::newRow("csv") << ".csv"
                             << QByteArray("start,end,speaker,text\n0,2500,0,\" Hello there.\"\n"
                                           "2500,5000,1,\" How are you?\"\n5000,6000,2,\" "
                                           "Fine.\"\n")
                             << QByteArray("start,end,speaker,text\n0,2500,1,\" Hello there.\"\n"
                                           "2500,5000,1,\" How are you?\"\n5000,6000,Dr Rossi,"
                                           "\" Fine.\"\n");
        QTest::newRow("ass") << ".ass" << ass << assExpected;
    }
    void speakersAreSavedIntoEveryFormat() {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("talk-en"));
        QVERIFY(writeFile(base + ".srt", speakerSrt()));
        // For the SRT row the file is already there with the same bytes. In the other rows the SRT
        // is the primary file and supplies the segments, while the one with the suffix has to
        // follow it.
        if (suffix != QLatin1String(".srt"))
            QVERIFY(writeFile(base + suffix, bytes));
        TranscriptSet set;
        QVERIFY(set.open(base + ".srt", nullptr));
        // The first segment merged into speaker 1, speaker 2 renamed.
        const QStringList speakers{"1", "1", "Dr Rossi"};
        const TranscriptSet::SaveReport report =
            set.save(textsOf(set.primary().document), speakers);
        // A file left alone does not make the report fail, so both are checked. The reasons are
        // printed when the check fails.
        QVERIFY2(report.ok() && report.leftAlone.isEmpty(), qPrintable(report.leftAlone.join(";")));
        QCOMPARE(testfiles::readAll(base + suffix), expected);
        // Read back: the file's own speakers, and nothing left to save.
        TranscriptSet again;
        QVERIFY(again.open(base + ".srt", nullptr));
        const TranscriptSet::File& file = again.files().last();
        QCOMPARE(file.document.entries().last().speaker, QStringLiteral("Dr Rossi"));
        // The two speakers are compared with each other and not with "1", because each file may
        // spell the name in its own way, as the ASS does with "Speaker 1".
        QCOMPARE(file.document.entries().first().speaker, file.document.entries().at(1).speaker);
        QCOMPARE(textsOf(file.document), (QStringList{"Hello there.", "How are you?", "Fine."}));
        // The same speakers saved again must write nothing. That holds only if a file's own
        // spelling is recognised as the speaker it stands for.
        QVERIFY(again.save(textsOf(again.primary().document), speakers).written.isEmpty());
    }

    // The files of a job whose speakers the speaker finder named ("Speaker 1: " before the
    // texts, a TXT paragraph per turn): a rename and a segment given to another speaker reach
    // every one of them, the TXT written afresh with its turns.
    void namedSpeakersAreSavedIntoEveryFormat() {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("talk-en"));
        QVERIFY(writeFile(base + ".srt", "1\n00:00:00,000 --> 00:00:02,500\nSpeaker 1: Hello "
                                         "there.\n\n2\n00:00:02,500 --> 00:00:04,000\nSpeaker 2: "
                                         "Fine.\n\n3\n00:00:04,000 --> 00:00:06,000\nSpeaker 1: "
                                         "And you?\n\n"));
        QVERIFY(writeFile(base + ".vtt", "WEBVTT\n\n00:00:00.000 --> 00:00:02.500\n<v Speaker "
                                         "1>Hello there.\n\n00:00:02.500 --> 00:00:04.000\n<v "
                                         "Speaker 2>Fine.\n\n00:00:04.000 --> 00:00:06.000\n<v "
                                         "Speaker 1>And you?\n\n"));
        // The turns are paragraphs with a blank line between them. At this point there are as many
        // turns as segments, which changes once two neighbouring segments have the same speaker.
        QVERIFY(writeFile(base + ".txt",
                          "Speaker 1: Hello there.\n\nSpeaker 2: Fine.\n\nSpeaker 1: And you?\n"));
        QVERIFY(writeFile(base + ".csv", "start,end,speaker,text\n0,2500,Speaker 1,\"Hello "
                                         "there.\"\n2500,4000,Speaker 2,\"Fine.\"\n4000,6000,"
                                         "Speaker 1,\"And you?\"\n"));
        QVERIFY(writeFile(base + ".lrc", "[by:whisper.cpp]\n[00:00.00]Speaker 1: Hello there.\n"
                                         "[00:02.50]Speaker 2: Fine.\n[00:04.00]Speaker 1: And "
                                         "you?\n"));
        TranscriptSet set;
        QVERIFY(set.open(base + ".srt", nullptr));
        SegmentModel model;
        model.setSegments(set.primary().document.entries());
        QCOMPARE(model.speakerNames(), (QStringList{"Speaker 1", "Speaker 2"}));
        // The rename affects segment 2 and the next call gives segment 3 to the same speaker, so
        // the order becomes Speaker 1, Dr Rossi, Dr Rossi.
        model.renameSpeaker(QStringLiteral("Speaker 2"), QStringLiteral("Dr Rossi"));
        model.setSpeaker(2, QStringLiteral("Dr Rossi"));
        const TranscriptSet::SaveReport report =
            set.save(model.segments(), model.texts(), model.speakers());
        QVERIFY2(report.ok() && report.leftAlone.isEmpty(), qPrintable(report.leftAlone.join(';')));
        QCOMPARE(report.written.size(), 5);
        // The last two segments now form one turn, so their texts share a paragraph with a single
        // label. Exchanging labels in the old file could not give this.
        QCOMPARE(testfiles::readAll(base + ".txt"),
                 QByteArray("Speaker 1: Hello there.\n\nDr Rossi: Fine. And you?\n"));
        QVERIFY(testfiles::readAll(base + ".srt").contains("\nDr Rossi: And you?\n"));
        QVERIFY(testfiles::readAll(base + ".vtt").contains("\n<v Dr Rossi>Fine.\n"));
        QVERIFY(testfiles::readAll(base + ".csv").contains("\n4000,6000,Dr Rossi,\"And you?\"\n"));
        QVERIFY(testfiles::readAll(base + ".lrc").contains("\n[00:02.50]Dr Rossi: Fine.\n"));
        // Read back, every file with the timed segments has the new speakers.
        TranscriptSet again;
        QVERIFY(again.open(base + ".vtt", nullptr));
        for (const TranscriptSet::File& file : again.files()) {
            // The TXT now has two paragraphs for three segments, so its entries cannot be compared
            // one to one with those of the timed files.
            if (file.document.format() == TranscriptFileFormat::Txt)
                continue;
            QStringList speakers;
            for (const TranscriptEntry& entry : file.document.entries())
                speakers << entry.speaker;
            QCOMPARE(speakers, (QStringList{"Speaker 1", "Dr Rossi", "Dr Rossi"}));
        }
        // A TXT changed by hand since is left alone.
        QVERIFY(writeFile(base + ".txt", "My own notes.\n"));
        // The set is opened again so that it knows the notes as the file's content. The TXT is
        // then left alone because it does not match the segments, not because it changed after
        // opening.
        QVERIFY(again.open(base + ".srt", nullptr));
        model.setSegments(again.primary().document.entries());
        model.renameSpeaker(QStringLiteral("Dr Rossi"), QStringLiteral("Ann"));
        QCOMPARE(again.save(model.segments(), model.texts(), model.speakers()).leftAlone.size(), 1);
        QCOMPARE(testfiles::readAll(base + ".txt"), QByteArray("My own notes.\n"));
    }

    // A file of the job that labels no speaker is not given any; its texts are still saved.
    void aFileWithoutSpeakersKeepsNone() {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("talk-en"));
        QVERIFY(writeFile(base + ".srt", speakerSrt()));
        QVERIFY(writeFile(base + ".txt", " Hello there.\n How are you?\n Fine.\n"));
        TranscriptSet set;
        QVERIFY(set.open(base + ".srt", nullptr));
        // The third text is changed as well as the speakers, so the file without labels has a
        // reason to be written. What is checked is that the text arrives there and the names do
        // not.
        const TranscriptSet::SaveReport report =
            set.save({"Hello there.", "How are you?", "Good."}, {"Ann", "Ann", "Ann"});
        QVERIFY(report.ok());
        QCOMPARE(report.written.size(), 2);
        QCOMPARE(testfiles::readAll(base + ".txt"),
                 QByteArray(" Hello there.\n How are you?\n Good.\n"));
        QVERIFY(testfiles::readAll(base + ".srt").contains("(speaker Ann) Good."));
    }

    void aFileThatDoesNotMatchIsLeftAlone() {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("talk-en"));
        QVERIFY(writeFile(base + ".srt", recognizerSrt()));
        // One line stands against two segments in the SRT, so no text can be assigned to it.
        // Leaving the file alone is still a successful save, only with an entry in leftAlone.
        const QByteArray handEdited = "Something else entirely.\n";
        QVERIFY(writeFile(base + ".txt", handEdited));
        TranscriptSet set;
        QVERIFY(set.open(base + ".srt", nullptr));
        const TranscriptSet::SaveReport report =
            set.save({QStringLiteral("Hi."), QStringLiteral("How are you?")});
        QVERIFY(report.ok());
        QCOMPARE(report.written, QStringList{base + ".srt"});
        QCOMPARE(report.leftAlone.size(), 1);
        QCOMPARE(testfiles::readAll(base + ".txt"), handEdited);

        // A new segmentation is written afresh into the files that held the old one, the
        // speakers with it; the hand-edited file is still left alone.
        QVERIFY(writeFile(base + ".vtt", recognizerVtt().replace("Hello there.", "Hi.")));
        // Opened again, the SRT has the "Hi." of the save above, and the VTT was given the same
        // text. Both thus hold the old segmentation, which is the condition for being written
        // anew.
        QVERIFY(set.open(base + ".srt", nullptr));
        QList<TranscriptEntry> segments = set.primary().document.entries();
        // The copy is taken before the end of the original is moved. The segment 2500-5000 thus
        // becomes 2500-4000 and 4000-5000, and both parts keep speaker 1.
        TranscriptEntry split = segments.at(1);
        split.startMs = 4000;
        segments[1].endMs = 4000;
        segments.insert(2, split);
        const TranscriptSet::SaveReport again = set.save(
            segments, {QStringLiteral("Hi."), QStringLiteral("How are"), QStringLiteral("you?")});
        QVERIFY(again.ok());
        QCOMPARE(again.written, (QStringList{base + ".srt", base + ".vtt"}));
        // The same reason is reported as before: a new segmentation gives no right to overwrite a
        // file that did not hold the old one.
        QCOMPARE(again.leftAlone, report.leftAlone);
        QCOMPARE(testfiles::readAll(base + ".txt"), handEdited);
        // "Hi." has no leading space now, unlike after a mere text edit, because the file is made
        // from the segments and not patched. The first cue had no speaker and gets no label.
        QCOMPARE(testfiles::readAll(base + ".srt"),
                 QByteArray("1\n00:00:00,000 --> 00:00:02,500\nHi.\n\n"
                            "2\n00:00:02,500 --> 00:00:04,000\n(speaker 1) How are\n\n"
                            "3\n00:00:04,000 --> 00:00:05,000\n(speaker 1) you?\n\n"));
        const TranscriptDocument vtt =
            TranscriptDocument::parse(TranscriptFileFormat::Vtt, testfiles::readAll(base + ".vtt"));
        QCOMPARE(textsOf(vtt), (QStringList{"Hi.", "How are", "you?"}));
        QCOMPARE(vtt.entries().at(2).speaker, QStringLiteral("1"));
        // After the save the set has to work with the three new segments, or the next save would
        // compare against the two that are gone.
        QVERIFY(set.holdsSegments(segments));
    }

    void changesOnDiskAreNoticed() {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("talk-en"));
        QVERIFY(writeFile(base + ".srt", recognizerSrt()));
        QVERIFY(writeFile(base + ".vtt", recognizerVtt()));
        TranscriptSet set;
        QVERIFY(set.open(base + ".srt", nullptr));
        // One more line end changes no cue, but the bytes are no longer those that were read, and
        // saving over them could lose someone's change.
        QVERIFY(writeFile(base + ".vtt", recognizerVtt() + "\n"));
        QCOMPARE(set.changedOnDisk(), QStringList{base + ".vtt"});
        QFile::remove(base + ".srt");
        // A file that is gone counts as changed too, and the VTT is still listed: asking does not
        // accept the new state.
        QCOMPARE(set.changedOnDisk().size(), 2);
    }

    void refusesWhatIsNoTranscript() {
        QTemporaryDir dir;
        TranscriptSet set;
        QString error;
        // No such file exists, yet the message has to be about the kind of file: the name alone is
        // enough to refuse it. The missing SRT below has the right suffix and fails for the other
        // reason.
        QVERIFY(!set.open(dir.filePath(QStringLiteral("talk.mp3")), &error));
        QVERIFY(error.contains(QStringLiteral("not an SRT or VTT")));
        QVERIFY(!set.open(dir.filePath(QStringLiteral("missing.srt")), &error));
        QVERIFY(!error.isEmpty());
    }

    void findsTheMediaBesideTheTranscript() {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("talk-it.srt"), recognizerSrt()));
        // With no media in the directory the answer is an empty path.
        QCOMPARE(findMediaForTranscript(dir.filePath("talk-it.srt")), QString());
        QVERIFY(writeFile(dir.filePath("talk-it.out.txt"), "raw"));
        // Only a name that is exactly the transcript's without the language code counts.
        // "talk.old" merely begins with "talk", and the .out.txt is no media, so talk.flac is the
        // one to be found.
        QVERIFY(writeFile(dir.filePath("talk.old.mp3"), "x"));
        QVERIFY(writeFile(dir.filePath("talk.flac"), "x"));
        QCOMPARE(QFileInfo(findMediaForTranscript(dir.filePath("talk-it.srt"))).fileName(),
                 QStringLiteral("talk.flac"));
        // With both files present the MP4 is chosen over the FLAC, although the FLAC was there
        // first and would come first by name.
        QVERIFY(writeFile(dir.filePath("talk.mp4"), "x"));
        QCOMPARE(QFileInfo(findMediaForTranscript(dir.filePath("talk-it.srt"))).fileName(),
                 QStringLiteral("talk.mp4"));
        // A name without a language code: the media named like the transcript.
        QVERIFY(writeFile(dir.filePath("lecture.srt"), recognizerSrt()));
        QVERIFY(writeFile(dir.filePath("lecture.wav"), "x"));
        QCOMPARE(QFileInfo(findMediaForTranscript(dir.filePath("lecture.srt"))).fileName(),
                 QStringLiteral("lecture.wav"));
    }
};

// Models and files need no display, so a plain core application is enough. The moc file has to be
// included after the class, because a Q_OBJECT class defined in a .cpp gets its meta-object from
// there, and through it Qt Test finds the slots to run.
QTEST_GUILESS_MAIN(TestTranscriptFiles)
#include "test_transcriptfiles.moc"
