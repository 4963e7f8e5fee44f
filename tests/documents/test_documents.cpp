/*
 * Tests transcript documents at three points: how segments become paragraphs, what the written
 * HTML, DOCX, ODT and PDF files hold, and how a transcription job makes documents from an SRT. The
 * tests of written files share one content that initTestCase builds beforehand; they write it into
 * a temporary folder and read it back, DOCX and ODT through unzip, PDF through pdftotext and
 * pdffonts. The paragraph test and the job test bring their own input, and the job runs against a
 * fake child process that the test drives by hand.
 */
#include "core/jobs/transcriptionjob.h"
#include "core/transcripts/documentcontent.h"
#include "documents/documentwriters.h"
#include "fakerunner.h"
#include "testfiles.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Times are in milliseconds. Leaving the speaker out gives an empty label, which stands for a
// segment without diarization.
TranscriptEntry entry(qint64 startMs, qint64 endMs, const QString& text,
                      const QString& speaker = QString()) {
    TranscriptEntry e;
    e.startMs = startMs;
    e.endMs = endMs;
    e.text = text;
    e.speaker = speaker;
    return e;
}

// Keeps blank and untrimmed texts too, so that the list stays parallel to the entries by index
// when both go to documentcontent::build.
QStringList textsOf(const QList<TranscriptEntry>& entries) {
    QStringList texts;
    for (const TranscriptEntry& e : entries)
        texts << e.text;
    return texts;
}

// A transcript in three scripts, with characters that markup must escape; each segment is a
// paragraph of its own (pauses between them).
QList<TranscriptEntry> mixedScripts() {
    // The last segment starts at 7,264,000 ms, which is 7200 + 64 seconds and so shows as
    // 02:01:04; it covers times beyond one hour. The speakers alternate as well, so a turn and a
    // pause both separate neighbouring segments.
    return {entry(0, 2000, " Fish & chips <cheap>", QStringLiteral("0")),
            entry(5000, 7000, QString::fromUtf8(" 今日は良い天気です。"), QStringLiteral("1")),
            entry(10000, 12000, QString::fromUtf8(" Доброе утро, коллеги."), QStringLiteral("0")),
            entry(7'264'000, 7'266'000, QString::fromUtf8(" 我们明天见。"), QStringLiteral("1"))};
}

// The exit code stays -1 unless the program ended normally, so a comparison with 0 also fails for
// a tool that did not start, crashed or ran too long.
struct Run {
    int exitCode = -1;
    QByteArray output;
};

Run run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    Run result;
    // False both when the program could not be started and when 60 seconds were not enough; the
    // caller then gets -1 and no output.
    if (!process.waitForFinished(60000))
        return result;
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    return result;
}

// The character data of the elements with that local name, in document order.
QStringList elementTexts(const QByteArray& xml, const QString& element) {
    QStringList texts;
    // The depth counts open elements of the wanted name, so a nested one adds to the outer text
    // instead of making an entry of its own: <p>a<p>b</p>c</p> gives the single text "abc".
    QXmlStreamReader reader(xml);
    QString current;
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        // name() is the name without its namespace prefix, so "p" finds paragraphs in both the
        // DOCX and the ODT markup.
        if (reader.isStartElement() && reader.name() == element) {
            if (depth++ == 0)
                current.clear();
        } else if (reader.isEndElement() && reader.name() == element) {
            if (--depth == 0)
                texts << current;
        } else if (depth > 0 && reader.isCharacters()) {
            // Text inside child elements counts too, because only the wanted name changes the
            // depth; a paragraph split into several runs comes back whole.
            current += reader.text();
        }
    }
    // Malformed XML gives one entry with the parser's error in place of the texts found so far, so
    // the caller's comparison fails and can show the reason.
    return reader.hasError() ? QStringList{QStringLiteral("XML error: ") + reader.errorString()}
                             : texts;
}

// Whether each needle stands in the haystack after the one before it.
bool inOrder(const QString& haystack, const QStringList& needles) {
    // The search goes on behind the previous match, so a repeated needle needs an occurrence of
    // its own: "a", "a" is found in "aba" at 0 and 2, while a third "a" is missing. An empty list
    // of needles passes.
    qsizetype from = 0;
    for (const QString& needle : needles) {
        const qsizetype at = haystack.indexOf(needle, from);
        if (at < 0) {
            qWarning("missing or out of order: %s", qPrintable(needle));
            return false;
        }
        from = at + needle.size();
    }
    return true;
}

// Takes the text by value, so the caller's string stays as it is. Applied to both sides of a
// comparison, it makes line breaks and spacing from the page layout irrelevant.
QString withoutBlanks(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\s+")));
}

} // namespace

// Qt Test runs initTestCase first, then the other private slots in their order here, calling a
// test once for each row of its _data function.
class DocumentsTest : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the written files remain readable across test functions
    // and are removed at the end.
    QTemporaryDir m_dir;

    // Set in initTestCase and only read afterwards, so the tests do not depend on each other's
    // order.
    DocumentContent m_content;
    QStringList m_texts; // every segment's text, as the documents show it

    // The extension, dot included, picks the writer. When the writer returns nothing, its error is
    // logged and an empty file is written, which leaves the failing to the caller's checks.
    QString written(const QString& extension) {
        QString error;
        const QByteArray bytes = documentwriters::write(extension, m_content, &error);
        if (bytes.isEmpty())
            qWarning("%s: %s", qPrintable(extension), qPrintable(error));
        const QString path = m_dir.filePath(QStringLiteral("talk-ja") + extension);
        testfiles::write(path, bytes);
        return path;
    }

    // A missing tool counts as a failure rather than a skip, so a run without it cannot pass
    // unnoticed.
    static void requireTool(const char* tool) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing: scripts/setup --tests installs it")
                                 .arg(QLatin1String(tool))));
    }

private slots:
    void initTestCase() {
        // When initTestCase fails, Qt Test skips the other tests, which could not write their
        // files without this folder.
        QVERIFY(m_dir.isValid());
        // The default options show both times and speakers, which the leads expected in the HTML
        // and DOCX tests rely on.
        m_content = documentcontent::build(QStringLiteral("talk.mp4"), mixedScripts(),
                                           textsOf(mixedScripts()), DocumentOptions());
        // Must be set before a document is written: the lang attribute in the HTML test comes from
        // here.
        m_content.language = QStringLiteral("ja");
        // The segments begin with a blank that the documents drop, so the expected texts are
        // trimmed.
        for (const TranscriptEntry& e : mixedScripts())
            m_texts << e.text.trimmed();
    }

    // Paragraphs follow speaker turns and pauses; the lead shows what was asked for.
    void paragraphs_data() {
        QTest::addColumn<QList<TranscriptEntry>>("entries");
        QTest::addColumn<bool>("times");
        QTest::addColumn<bool>("speakers");
        QTest::addColumn<QStringList>("expected");
        // The first two segments share a speaker and follow without a gap, so they join. The last
        // one keeps its speaker but comes 721 seconds after the third ends, and starts at 724 s,
        // shown as 00:12:04. A start of 2100 ms is shown as 00:00:02, cut to whole seconds.
        const QList<TranscriptEntry> turns = {
            entry(0, 1000, " Hello", QStringLiteral("0")),
            entry(1000, 2000, " there.", QStringLiteral("0")),
            entry(2100, 3000, " Hi!", QStringLiteral("1")),
            entry(724'000, 725'000, " Later.", QStringLiteral("1"))};
        QTest::newRow("turns and a pause")
            << turns << true << true
            << QStringList{"[00:00:00] Speaker 0: Hello there.", "[00:00:02] Speaker 1: Hi!",
                           "[00:12:04] Speaker 1: Later."};
        // With the speakers off, a change of speaker no longer starts a paragraph, and the 100 ms
        // before "Hi!" are too short to count as a pause.
        QTest::newRow("without speakers: pauses only")
            << turns << true << false
            << QStringList{"[00:00:00] Hello there. Hi!", "[00:12:04] Later."};
        // Hiding the times does not join paragraphs across a pause; the second paragraph of
        // Speaker 1 repeats the name.
        QTest::newRow("without times")
            << turns << false << true
            << QStringList{"Speaker 0: Hello there.", "Speaker 1: Hi!", "Speaker 1: Later."};
        // A line break becomes a blank, and the control character is dropped, which XML 1.0 could
        // not carry even escaped. Asking for speakers adds nothing to the lead when no segment has
        // a label.
        QTest::newRow("no diarization, lines joined, empty segments left out")
            << QList<TranscriptEntry>{entry(0, 1000, " One\ntwo"), entry(1500, 2000, "  "),
                                      entry(2000, 3000, " three\x01")}
            << true << true << QStringList{"[00:00:00] One two three"};
        // A number as label gets "Speaker" in front, as in the first row; a name is shown as it
        // is.
        QTest::newRow("named speakers stay, unlabelled segments continue the turn")
            << QList<TranscriptEntry>{entry(0, 1000, " Ciao.", QStringLiteral("Anna")),
                                      entry(1000, 2000, " Come va?")}
            << true << true << QStringList{"[00:00:00] Anna: Ciao. Come va?"};
    }
    void paragraphs() {
        QFETCH(QList<TranscriptEntry>, entries);
        QFETCH(bool, times);
        QFETCH(bool, speakers);
        QFETCH(QStringList, expected);
        // The braces fill DocumentOptions by position, times first and speakers second; swapping
        // its fields would swap the two columns without a compile error.
        const DocumentContent content = documentcontent::build(QStringLiteral("t"), entries,
                                                               textsOf(entries), {times, speakers});
        // The lead brings its own trailing blank, so lead and text are joined without a separator.
        QStringList shown;
        for (const DocumentParagraph& paragraph : content.paragraphs)
            shown << content.lead(paragraph) + paragraph.text;
        QCOMPARE(shown, expected);
    }

    void htmlEscapesMarkup() {
        const QString html =
            QString::fromUtf8(testfiles::readAll(written(QStringLiteral(".html"))));
        QVERIFY(html.contains(QStringLiteral("Fish &amp; chips &lt;cheap&gt;")));
        QVERIFY(!html.contains(QStringLiteral("<cheap>")));
        QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        QVERIFY(html.contains(QStringLiteral("<html lang=\"ja\">")));
        // The first text is looked for by its beginning only, because the rest of it stands
        // escaped in the HTML. The time 02:01:04 must come between the third and the fourth text,
        // as the lead of the last paragraph.
        QVERIFY(inOrder(html, {QStringLiteral("<h1>talk.mp4</h1>"),
                               QStringLiteral("[00:00:00]</span> <span class=\"speaker\">Speaker "
                                              "0:</span> Fish"),
                               m_texts[1], m_texts[2], QStringLiteral("[02:01:04]"), m_texts[3]}));
    }

    // The package passes unzip's test, and document.xml holds the title and every text in
    // order, each paragraph with its lead.
    void docxHoldsEveryText() {
        requireTool("unzip");
        const QString path = written(QStringLiteral(".docx"));
        // The -t switch makes unzip check the stored checksums of the members, and -q keeps it
        // quiet; 0 means that no error was found.
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), path}).exitCode, 0);
        const Run xml = run(QStringLiteral("unzip"),
                            {QStringLiteral("-p"), path, QStringLiteral("word/document.xml")});
        QCOMPARE(xml.exitCode, 0);
        const QStringList paragraphs = elementTexts(xml.output, QStringLiteral("p"));
        // The title and four segments, each a paragraph of its own.
        QCOMPARE(paragraphs.size(), 5);
        QCOMPARE(paragraphs.first(), QStringLiteral("talk.mp4"));
        // The XML reader has already resolved the escapes, so the text is compared with its plain
        // characters.
        QCOMPARE(paragraphs.at(1), QStringLiteral("[00:00:00] Speaker 0: Fish & chips <cheap>"));
        // The title takes the first place, so text i stands in paragraph i + 1. Only the end is
        // compared, since the lead comes before it.
        for (int i = 0; i < m_texts.size(); ++i)
            QVERIFY2(paragraphs.at(i + 1).endsWith(m_texts.at(i)),
                     qPrintable(paragraphs.at(i + 1)));
        // unzip reads member names as patterns, in which "[" opens a set; "[[]" is the set holding
        // just that character and so matches the literal bracket.
        const Run types = run(QStringLiteral("unzip"), {QStringLiteral("-p"), path,
                                                        QStringLiteral("[[]Content_Types].xml")});
        QVERIFY(types.output.contains("wordprocessingml.document.main+xml"));
    }

    void odtHoldsEveryText() {
        requireTool("unzip");
        const QString path = written(QStringLiteral(".odt"));
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), path}).exitCode, 0);
        const Run mimetype =
            run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("mimetype")});
        // Compared as a whole, so even a trailing line break in the member would fail.
        QCOMPARE(mimetype.output, QByteArray("application/vnd.oasis.opendocument.text"));
        const Run xml = run(QStringLiteral("unzip"),
                            {QStringLiteral("-p"), path, QStringLiteral("content.xml")});
        QCOMPARE(xml.exitCode, 0);
        // Headings are appended after the paragraphs, so this list is not in document order across
        // the two kinds. That is why the title is checked by itself and not as part of the ordered
        // texts.
        const QStringList paragraphs = elementTexts(xml.output, QStringLiteral("p")) +
                                       elementTexts(xml.output, QStringLiteral("h"));
        const QString all = paragraphs.join(QLatin1Char('\n'));
        QVERIFY(inOrder(all, m_texts));
        QVERIFY(all.contains(QStringLiteral("talk.mp4")));
    }

    // pdftotext gives back every text, Japanese, Chinese and Russian included, and every font
    // the PDF uses is embedded in it.
    void pdfHoldsEveryScriptWithFontsEmbedded() {
        requireTool("pdftotext");
        requireTool("pdffonts");
        const QString path = written(QStringLiteral(".pdf"));
        // The final "-" sends the text to standard output, and the encoding is fixed so that it
        // can be decoded as UTF-8 below.
        const Run text =
            run(QStringLiteral("pdftotext"),
                {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
        QCOMPARE(text.exitCode, 0);
        QStringList needles;
        for (const QString& t : m_texts)
            needles << withoutBlanks(t);
        QVERIFY2(inOrder(withoutBlanks(QString::fromUtf8(text.output)), needles),
                 text.output.constData());
        const Run fonts = run(QStringLiteral("pdffonts"), {path});
        QCOMPARE(fonts.exitCode, 0);
        // Splitting leaves an empty item behind the last line break, so two heading lines and one
        // font make four items. The size check below thus demands at least one font; without it
        // the loop could pass having checked nothing.
        const QList<QByteArray> lines = fonts.output.split('\n');
        // A heading of two lines, then one line per font; the "emb" column says "yes".
        QVERIFY2(lines.size() > 3, fonts.output.constData());
        // The offset of the heading marks the column in the font lines as well, since pdffonts
        // aligns its table.
        const qsizetype emb = lines.first().indexOf("emb");
        for (qsizetype i = 2; i < lines.size(); ++i)
            if (!lines.at(i).trimmed().isEmpty())
                QVERIFY2(lines.at(i).mid(emb, 3) == "yes", fonts.output.constData());
    }

    // A job that asks for documents only: the recognizer writes the SRT they are made from,
    // the documents are placed like any transcript, and the SRT is neither placed nor left
    // behind. Without the writers each document is reported as not made.
    void jobMakesDocumentsFromTheSrt_data() {
        QTest::addColumn<bool>("withWriters");
        QTest::newRow("with the writers") << true;
        QTest::newRow("without") << false;
    }
    void jobMakesDocumentsFromTheSrt() {
        QFETCH(bool, withWriters);
        // Work files and results get separate folders, so the check for leftovers cannot be
        // confused by the placed documents.
        QTemporaryDir temp;
        QTemporaryDir media;
        TranscriptionRequest request;
        request.whisperExe = QStringLiteral("/opt/whisper");
        request.arguments.languageCode = QStringLiteral("it");
        request.arguments.modelFile = QStringLiteral("/m/ggml-base.bin");
        request.arguments.formats.docx = request.arguments.formats.html = true;
        request.arguments.wavFile = temp.filePath(QStringLiteral("talk.wav"));
        request.finalBase = media.filePath(QStringLiteral("talk-it"));
        request.temporaryDirectory = temp.path();
        request.documents.title = QStringLiteral("talk.mp3");
        // Without a maker the job still runs the recognizer to its end and reports the documents
        // as problems.
        if (withWriters)
            request.documents.maker = documentwriters::maker();
        FakeRunners runners;
        TranscriptionJob job(request, runners.factory());
        QList<TranscriptionResult> results;
        connect(&job, &TranscriptionJob::finished, this,
                [&results](const TranscriptionResult& result) { results << result; });
        // The order matters: prepare, then start, which launches the child that runners.last()
        // returns.
        job.prepare();
        job.start();
        FakeRunner* child = runners.last();
        QVERIFY(child);
        // The SRT was not asked for, yet the recognizer must be told once to write it, and must
        // not see a document format as an option.
        QCOMPARE(child->arguments.count(QStringLiteral("-osrt")), 1);
        QVERIFY(!child->arguments.contains(QStringLiteral("-odocx")));
        child->printOut("[00:00:00.000 --> 00:00:01.000]   Ciao & <buongiorno>\n");
        // The SRT has to be on disk before the child exits, because the job reads it once the
        // recognizer has ended.
        testfiles::write(job.temporaryBase() + ".srt",
                         "1\n00:00:00,000 --> 00:00:01,000\n Ciao & <buongiorno>\n\n");
        child->exit(0);
        // Runs the event loop until the job reports, for at most 5 seconds; after that first()
        // would have no element, so the check guards it.
        QVERIFY(QTest::qWaitFor([&results] { return !results.isEmpty(); }, 5000));
        const TranscriptionResult& result = results.first();
        QVERIFY(!QFileInfo::exists(request.finalBase + ".srt"));
        QCOMPARE(QDir(temp.path()).entryList(QDir::Files), QStringList());
        if (!withWriters) {
            QCOMPARE(int(result.outcome), int(TranscriptionResult::Outcome::MissingTranscripts));
            QCOMPARE(result.problems,
                     QStringList({"The DOCX transcript could not be made: this program cannot "
                                  "write documents here",
                                  "The HTML transcript could not be made: this program cannot "
                                  "write documents here"}));
            QVERIFY(!QFileInfo::exists(request.finalBase + ".docx"));
            return;
        }
        QCOMPARE(int(result.outcome), int(TranscriptionResult::Outcome::Ready));
        // An SRT carries no speaker label, so the lead is the time alone.
        QVERIFY(testfiles::readAll(request.finalBase + ".html")
                    .contains("[00:00:00]</span> Ciao &amp; &lt;buongiorno&gt;</p>"));
        // A DOCX is a ZIP archive, and those begin with the letters PK.
        QVERIFY(testfiles::readAll(request.finalBase + ".docx").startsWith("PK"));
    }
};

// Written out instead of a Qt Test macro, with a QGuiApplication because Qt's font classes need
// one. It is created before the test object and outlives it.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    DocumentsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_documents.moc"
