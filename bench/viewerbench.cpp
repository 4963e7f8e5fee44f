// The transcript viewer with a long transcript: 20,000 segments, ten hours of speech, in SRT,
// VTT and TXT. How long it takes to open (read, parse, fill the table, first paint), to page
// through the table, and to save one correction into every file. Then a transcript with one
// segment of 10 MB (a recognizer gone astray), opened until painted.
#include "measure.h"
#include "modes.h"
#include "report.h"

#include "core/transcripts/segmentmodel.h"
#include "scripteddialogs.h"
#include "ui/viewer/transcriptviewer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <vector>

namespace {

constexpr int kSegments = 20000;
constexpr qint64 kSegmentMs = 1800; // 20,000 of them make ten hours
constexpr int kPages = 200;

QString clock(qint64 ms, QChar separator) {
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(separator)
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

void writeFile(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        fail(QStringLiteral("cannot write ") + path);
}

// The three transcripts as the recognizer writes them.
QString writeTranscripts(const QString& folder) {
    QString srt, vtt = QStringLiteral("WEBVTT\n\n"), txt;
    for (int i = 0; i < kSegments; ++i) {
        const qint64 start = i * kSegmentMs;
        const QString text =
            QStringLiteral(" Segment %1 of the long recording, with a sentence of ordinary length.")
                .arg(i + 1);
        srt += QStringLiteral("%1\n%2 --> %3\n%4\n\n")
                   .arg(i + 1)
                   .arg(clock(start, QLatin1Char(',')), clock(start + kSegmentMs, QLatin1Char(',')),
                        text);
        vtt += QStringLiteral("%1 --> %2\n%3\n\n")
                   .arg(clock(start, QLatin1Char('.')), clock(start + kSegmentMs, QLatin1Char('.')),
                        text);
        txt += text + QLatin1Char('\n');
    }
    const QString base = QDir(folder).filePath(QStringLiteral("long-en"));
    writeFile(base + QStringLiteral(".srt"), srt);
    writeFile(base + QStringLiteral(".vtt"), vtt);
    writeFile(base + QStringLiteral(".txt"), txt);
    return base + QStringLiteral(".srt");
}

// Three segments, the middle one of 10 MB on one line.
QString writeHugeSegment(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("huge-en.srt"));
    writeFile(path, QStringLiteral("1\n00:00:00,000 --> 00:00:01,000\n Before.\n\n"
                                   "2\n00:00:01,000 --> 00:00:02,000\n") +
                        QString(10 * 1024 * 1024, QLatin1Char('a')) +
                        QStringLiteral("\n\n3\n00:00:02,000 --> 00:00:03,000\n After.\n\n"));
    return path;
}

double elapsedMs(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

ReportRow row(const QString& figure, const std::vector<double>& samples, const QString& target,
              bool met, int runs, const QString& note) {
    return {QStringLiteral("viewer, 20,000 segments (10 h)"),
            figure,
            number(measure::median(samples), 1),
            QStringLiteral("ms"),
            target,
            met,
            runs,
            note};
}

} // namespace

void modes::viewer(const BenchOptions& options) {
    const QString folder = QDir(options.workFolder).filePath(QStringLiteral("viewer"));
    QDir().mkpath(folder);
    const QString transcript = writeTranscripts(folder);
    ScriptedDialogs dialogs;
    std::vector<double> opens, paints, pages, saves;
    for (int run = 0; run < options.runs; ++run) {
        TranscriptViewer viewer(dialogs);
        viewer.show();
        if (!QTest::qWaitForWindowExposed(&viewer))
            fail(QStringLiteral("the viewer window was not shown"));
        QElapsedTimer timer;
        timer.start();
        if (!viewer.openTranscript(transcript) || viewer.Segments->rowCount() != kSegments)
            fail(QStringLiteral("the long transcript did not open whole"));
        opens.push_back(elapsedMs(timer));
        viewer.repaint();
        paints.push_back(elapsedMs(timer));

        // Page by page from the top, each page painted before the next.
        QScrollBar* bar = viewer.TableSegments->verticalScrollBar();
        for (int page = 0; page < kPages; ++page) {
            timer.restart();
            bar->setValue(bar->value() + bar->pageStep());
            viewer.TableSegments->viewport()->repaint();
            pages.push_back(elapsedMs(timer));
        }

        viewer.Segments->setText(kSegments / 2, QStringLiteral("A corrected sentence."));
        timer.restart();
        if (!viewer.save())
            fail(QStringLiteral("the long transcript was not saved"));
        saves.push_back(elapsedMs(timer));
        // Back to the words the next run starts from.
        viewer.Segments->setText(kSegments / 2, QString());
        writeTranscripts(folder);
        viewer.Segments->markSaved();
    }
    std::vector<double> huge;
    const QString hugePath = writeHugeSegment(folder);
    for (int run = 0; run < options.runs; ++run) {
        TranscriptViewer viewer(dialogs);
        viewer.show();
        if (!QTest::qWaitForWindowExposed(&viewer))
            fail(QStringLiteral("the viewer window was not shown"));
        QElapsedTimer timer;
        timer.start();
        if (!viewer.openTranscript(hugePath) || viewer.Segments->rowCount() != 3)
            fail(QStringLiteral("the transcript with a huge segment did not open whole"));
        viewer.repaint();
        huge.push_back(elapsedMs(timer));
    }
    const double open = measure::median(opens);
    const double paint = measure::median(paints);
    printRow(row(QStringLiteral("open: read, parse and fill the table"), opens,
                 QStringLiteral("< 1000"), open < 1000, options.runs,
                 QStringLiteral("the SRT with the VTT and TXT beside it")));
    printRow(row(QStringLiteral("open until the window is painted"), paints,
                 QStringLiteral("< 1000"), paint < 1000, options.runs, QString()));
    printRow(row(
        QStringLiteral("one page down, painted"), pages, QStringLiteral("< 16"),
        measure::median(pages) < 16, options.runs * kPages,
        QStringLiteral("95th percentile %1 ms").arg(number(measure::percentile(pages, 0.95), 1))));
    printRow(row(QStringLiteral("save one correction into SRT, VTT and TXT"), saves, QString(),
                 true, options.runs, QString()));
    ReportRow hugeRow = row(QStringLiteral("open until the window is painted"), huge,
                            QStringLiteral("< 1000"), measure::median(huge) < 1000, options.runs,
                            QStringLiteral("the 10 MB segment shown cut"));
    hugeRow.benchmark = QStringLiteral("viewer, one segment of 10 MB");
    printRow(hugeRow);
    QCoreApplication::quit();
}
