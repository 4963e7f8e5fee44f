// Output flood: a recognizer that writes a lot to standard output as fast as it can. The raw
// log must get every byte, the window must keep answering, and memory must stay bounded.
#include "benchwindow.h"
#include "childreport.h"
#include "measure.h"
#include "modes.h"
#include "report.h"
#include "shellrun.h"

#include "ui/logpanel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <vector>

namespace {

// The measured gap includes the interval itself: an idle event loop shows about 5 ms, and one
// blocked for 30 ms shows between 30 and 35.
constexpr int kTickMs = 5;
// Used twice: between loading the file and the flood, and between the end of the job and the
// reading of the results.
constexpr int kPauseMs = 200;
// The limit for the peak above the memory in use before the flood, not for the whole program.
constexpr int kBoundMb = 32;

QString floodScript(qint64 bytes) {
    return QStringLiteral("flood %1").arg(bytes);
}

// Returns an empty string when the file cannot be opened, which never equals a real hash.
QString sha256(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// One flood through the real window, in a process of its own. It loads the media file, lets the
// window settle, transcribes while a timer ticks in the same event loop, and prints what it
// measured for flood() to read. Whatever blocks the window delays the ticks as well, so the
// longest gap between two shows how long the window could not answer.
class FloodOnce final : public QObject {
public:
    explicit FloodOnce(const BenchOptions& options)
        : m_options(options)
        , m_window(options.appFolder, options.settingsFile) {
        // Coarse timers may be off by some percent of their interval, which would blur the gaps.
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(kTickMs);
        connect(&m_ticker, &QTimer::timeout, this, [this] {
            const qint64 now = measure::monotonicNs();
            m_maxGapNs = qMax(m_maxGapNs, now - m_lastTickNs);
            m_lastTickNs = now;
        });
    }

    void start() {
        m_window.start();
        // This recognizer writes no transcripts.
        m_window.setTranscripts(false);
        m_rawLog = BenchWindow::transcriptBase(m_options.mediaFile) + QStringLiteral(".out.txt");
        // The callback runs inside the window's own handler, so the next click is put off to a
        // later turn of the event loop.
        m_window.load(m_options.mediaFile,
                      [this] { QTimer::singleShot(kPauseMs, this, [this] { flood(); }); });
    }

private:
    void flood() {
        BenchWindow::removeTranscripts(m_options.mediaFile);
        // Taken with the media file loaded and the window idle, so that the comparison with the
        // peak shows what the flood adds.
        const qint64 residentBefore = measure::residentKb();
        // Set before the ticker starts; otherwise the first gap would be counted from 0 and be as
        // large as the clock itself.
        m_lastTickNs = measure::monotonicNs();
        m_ticker.start();
        const qint64 t0 = measure::monotonicNs();
        m_window.transcribe([this, t0, residentBefore] {
            // The flood time ends here, while the ticker runs on through the pause that follows.
            const qint64 t1 = measure::monotonicNs();
            m_window.checkNoDialogs();
            // Whatever the panel still holds back is shown in the next moments; the window
            // must answer through those as well.
            QTimer::singleShot(kPauseMs, this, [this, t0, t1, residentBefore] {
                // Stopped before the panel is flushed and the log is hashed, because that work
                // blocks the event loop and would count as a gap.
                m_ticker.stop();
                LogPanel* log = m_window.form().MemoLog;
                // Brings the waiting lines into the document, so that the line count and the first
                // line below are final.
                log->flushPending();
                printValue("status", m_window.statusText());
                printValue("window_ms", measure::milliseconds(t1 - t0));
                printValue("max_gap_ms", measure::milliseconds(m_maxGapNs));
                printValue("resident_before_kb", residentBefore);
                // Read before the raw log is hashed, so that the hashing cannot raise it.
                printValue("peak_kb", measure::peakResidentKb());
                // The cast picks the overload: an int converts equally well to qint64 and double,
                // and the call would be ambiguous.
                printValue("panel_lines", qint64(log->document()->blockCount()));
                printValue("panel_first_line", log->document()->firstBlock().text());
                printValue("raw_bytes", QFileInfo(m_rawLog).size());
                printValue("raw_sha256", sha256(m_rawLog));
                // Removed only after its size and hash have been printed; by default it is 200
                // MiB.
                QFile::remove(m_rawLog);
                QCoreApplication::quit();
            });
        });
    }

    BenchOptions m_options;
    BenchWindow m_window;
    QString m_rawLog;
    QTimer m_ticker;
    qint64 m_lastTickNs = 0;
    qint64 m_maxGapNs = 0;
};

} // namespace

namespace modes {

void floodOnce(const BenchOptions& options) {
    auto* bench = new FloodOnce(options);
    // The object has to outlive this function: start() only sets off work that goes on in the
    // event loop.
    keepUntilQuit(bench);
    bench->start();
}

// Floods a file directly once for reference, then repeats the flood through the window in fresh
// processes and prints four rows of results. Each run needs its own process because peak memory
// never falls again within one.
void flood(const BenchOptions& options) {
    const QString script = floodScript(options.bytes);

    // The same flood into a file, as "whisper > file" in a shell: the reference bytes and
    // the time the flood takes when nothing reads it but the kernel.
    ShellCommand direct;
    direct.program = options.appFolder + QStringLiteral("/bin/whisper");
    direct.standardOutput = ShellCommand::Output::ToFile;
    direct.standardOutputFile = options.workFolder + QStringLiteral("/flood-direct.out");
    direct.environment.insert(QStringLiteral("FAKE_WHISPER_SCRIPT"), script);
    const ShellRun directRun = runCommand(direct);
    const qint64 directBytes = QFileInfo(direct.standardOutputFile).size();
    const QString directHash = sha256(direct.standardOutputFile);
    QFile::remove(direct.standardOutputFile);
    // The byte count must match exactly, as these bytes are the reference for every run below.
    if (directRun.exitCode != 0 || directBytes != options.bytes)
        fail(QStringLiteral("the fake recognizer did not flood: exit %1, %2 bytes")
                 .arg(directRun.exitCode)
                 .arg(directBytes));

    ShellCommand once;
    once.program = QCoreApplication::applicationFilePath();
    // The mode comes first, since main() takes it from argv[1] and parses the options after it.
    once.arguments = QStringList{QStringLiteral("flood-once")} + options.toArguments();
    once.standardOutput = ShellCommand::Output::Capture;
    // The same script as in the direct run; the hashes can agree only if both recognizers write
    // the same bytes.
    once.environment.insert(QStringLiteral("FAKE_WHISPER_SCRIPT"), script);

    std::vector<double> windowMs, gapMs, peakMb, beforeMb, lines;
    int complete = 0;
    QString firstLine;
    for (int run = 0; run < options.runs; ++run) {
        const ShellRun result = runCommand(once);
        const QMap<QString, QString> values = parseValues(result.standardOutput);
        // An empty status means that the child ended before it printed its results, even if its
        // exit code is 0.
        if (result.exitCode != 0 || values.value(QStringLiteral("status")).isEmpty())
            fail(QStringLiteral("the flood run failed (exit %1)").arg(result.exitCode));
        // A run with lost or changed bytes does not stop the benchmark; it lowers the count, and
        // the row fails unless all runs are complete.
        if (values.value(QStringLiteral("raw_bytes")).toLongLong() == directBytes &&
            values.value(QStringLiteral("raw_sha256")) == directHash)
            ++complete;
        windowMs.push_back(values.value(QStringLiteral("window_ms")).toDouble());
        gapMs.push_back(values.value(QStringLiteral("max_gap_ms")).toDouble());
        peakMb.push_back(values.value(QStringLiteral("peak_kb")).toDouble() / 1024.0);
        beforeMb.push_back(values.value(QStringLiteral("resident_before_kb")).toDouble() / 1024.0);
        lines.push_back(values.value(QStringLiteral("panel_lines")).toDouble());
        // Overwritten by each run, so the note about dropped lines in the memory row describes the
        // last one.
        firstLine = values.value(QStringLiteral("panel_first_line"));
    }

    const int runs = options.runs;
    // Whole MiB, rounded down: 1572864 bytes are shown as 1 MiB.
    const QString benchmark =
        QStringLiteral("flood, %1 MiB on stdout").arg(options.bytes / (1024 * 1024));
    printRow({benchmark, QStringLiteral("runs whose raw log has every byte (size and SHA-256)"),
              QStringLiteral("%1 of %2").arg(complete).arg(runs), QStringLiteral("runs"),
              QStringLiteral("all"), complete == runs, runs,
              QStringLiteral("%1 bytes each").arg(directBytes)});
    // The median decides, so a single stalled run does not fail the row; the note still shows the
    // worst gap.
    const double gap = measure::median(gapMs);
    printRow({benchmark, QStringLiteral("largest gap between two %1 ms timer events").arg(kTickMs),
              number(gap, 1), QStringLiteral("ms"), QStringLiteral("< 50"), gap < 50, runs,
              QStringLiteral("median of each run's largest; largest of all %1 ms")
                  .arg(number(measure::maximum(gapMs), 1))});
    // The medians are taken separately and then compared: 60 MiB before and a peak of 85 MiB make
    // 25, which is within the limit of 32.
    const double peak = measure::median(peakMb);
    const double before = measure::median(beforeMb);
    // The panel and the lines waiting for it hold at most 20000 lines or 2 M characters
    // each, a few MiB of text; the rest is the read buffers of one turn of the event loop.
    printRow({benchmark, QStringLiteral("peak memory of the program"), number(peak, 1),
              QStringLiteral("MiB"), QStringLiteral("< %1 MiB above idle").arg(kBoundMb),
              peak - before < kBoundMb, runs,
              QStringLiteral("%1 MiB before the flood; the panel kept %2 lines, the first "
                             "saying so: %3")
                  .arg(number(before, 1))
                  .arg(measure::median(lines), 0, 'f', 0)
                  .arg(firstLine == LogPanel::droppedLinesNote() ? QStringLiteral("yes")
                                                                 : QStringLiteral("no"))});
    // This row has no target and always passes. With 200 MiB in 4000 ms through the window and 500
    // ms into the file, it shows a ratio of 8 and 50 MiB/s.
    const double window = measure::median(windowMs);
    // Counted from the start of the process, so the direct time includes the recognizer's own
    // start-up.
    const double directMs = measure::milliseconds(directRun.endNs - directRun.spawnNs);
    printRow({benchmark, QStringLiteral("flood time, window / straight into a file"),
              number(window / directMs, 1), QStringLiteral("ratio"), QString(), true, runs,
              QStringLiteral("window %1 ms (%2 MiB/s), file %3 ms")
                  .arg(number(window, 0),
                       number(double(options.bytes) / 1048576.0 / (window / 1000.0), 0),
                       number(directMs, 0))});
    QCoreApplication::quit();
}

} // namespace modes
