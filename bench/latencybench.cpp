// Reaction: from the child writing a line to that line being in the log panel (and then on
// screen), and from the child's exit to the outcome message in the log.
#include "benchwindow.h"
#include "measure.h"
#include "modes.h"
#include "report.h"

#include "ui/logpanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <vector>

namespace {

constexpr int kPauseMs = 100;

class LatencyBench final : public QObject {
public:
    explicit LatencyBench(const BenchOptions& options)
        : m_options(options)
        , m_window(options.appFolder, options.settingsFile) {}

    void start() {
        qputenv("BENCH_LINES", QByteArray::number(m_options.lines));
        m_window.start();
        // This recognizer writes no transcripts.
        m_window.setTranscripts(false);
        LogPanel* log = m_window.form().MemoLog;
        connect(log->document(), &QTextDocument::contentsChange, this, &LatencyBench::landed);
        log->viewport()->installEventFilter(this);
        QTimer::singleShot(kPauseMs, this, [this] {
            m_window.load(m_options.mediaFile,
                          [this] { QTimer::singleShot(kPauseMs, this, [this] { run(0); }); });
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const qint64 now = measure::monotonicNs();
            for (const qint64 written : m_unpainted)
                m_paintedMs.push_back(measure::milliseconds(now - written));
            m_unpainted.clear();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void run(int index) {
        if (index == m_options.runs) {
            report();
            QCoreApplication::quit();
            return;
        }
        m_exitNs = 0;
        BenchWindow::removeTranscripts(m_options.mediaFile);
        m_window.transcribe([this, index] {
            m_window.checkNoDialogs();
            if (m_window.statusText() != QStringLiteral("Transcriptions ready"))
                fail(QStringLiteral("the run ended with: ") + m_window.statusText());
            // The outcome lines may still be on their way to the panel.
            QTimer::singleShot(kPauseMs, this, [this, index] { run(index + 1); });
        });
    }

    void landed(int position, int /*removed*/, int added) {
        const qint64 now = measure::monotonicNs();
        QTextDocument* document = m_window.form().MemoLog->document();
        // A clear reports the old length as added.
        const int end = qMin(position + added, document->characterCount() - 1);
        if (end <= position)
            return;
        QTextCursor cursor(document);
        cursor.setPosition(position);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        const QString text = cursor.selectedText();
        static const QRegularExpression stamp(QStringLiteral("(tick|exit-at) (\\d+)"));
        auto matches = stamp.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const qint64 written = match.captured(2).toLongLong();
            if (match.captured(1) == QStringLiteral("exit-at")) {
                m_exitNs = written;
            } else {
                m_lineMs.push_back(measure::milliseconds(now - written));
                m_unpainted.push_back(written);
            }
        }
        if (m_exitNs && text.contains(QStringLiteral("Your file has been transcribed"))) {
            m_outcomeMs.push_back(measure::milliseconds(now - m_exitNs));
            m_exitNs = 0;
        }
    }

    void report() const {
        const int expected = m_options.runs * m_options.lines;
        if (int(m_lineMs.size()) != expected || int(m_outcomeMs.size()) != m_options.runs)
            fail(QStringLiteral("saw %1 of %2 lines and %3 of %4 outcomes")
                     .arg(m_lineMs.size())
                     .arg(expected)
                     .arg(m_outcomeMs.size())
                     .arg(m_options.runs));
        const auto spread = [](const std::vector<double>& samples) {
            return QStringLiteral("95th percentile %1 ms, largest %2 ms")
                .arg(number(measure::percentile(samples, 0.95), 2),
                     number(measure::maximum(samples), 2));
        };
        const QString benchmark = QStringLiteral("reaction");
        const double line = measure::median(m_lineMs);
        const double painted = measure::median(m_paintedMs);
        const double outcome = measure::median(m_outcomeMs);
        printRow({benchmark, QStringLiteral("child writes a line -> line in the log"),
                  number(line, 2), QStringLiteral("ms"), QStringLiteral("< 5"), line < 5,
                  int(m_lineMs.size()), spread(m_lineMs)});
        printRow({benchmark, QStringLiteral("child writes a line -> log repainted"),
                  number(painted, 2), QStringLiteral("ms"), QString(), true,
                  int(m_paintedMs.size()), spread(m_paintedMs)});
        printRow({benchmark, QStringLiteral("child exits -> outcome message in the log"),
                  number(outcome, 2), QStringLiteral("ms"), QStringLiteral("< 5"), outcome < 5,
                  int(m_outcomeMs.size()), spread(m_outcomeMs)});
    }

    BenchOptions m_options;
    BenchWindow m_window;
    qint64 m_exitNs = 0;
    std::vector<qint64> m_unpainted;
    std::vector<double> m_lineMs;
    std::vector<double> m_paintedMs;
    std::vector<double> m_outcomeMs;
};

} // namespace

namespace modes {

void latency(const BenchOptions& options) {
    auto* bench = new LatencyBench(options);
    keepUntilQuit(bench);
    bench->start();
}

} // namespace modes
