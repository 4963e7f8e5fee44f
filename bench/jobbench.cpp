// Whole jobs, load + convert + transcribe, through the window against the same two
// commands run one after the other as a shell runs them. The tools of the program folder
// are the stopwatch (stopwatch.cpp) in front of the real ones, in both paths, so that each
// job also tells how long it spent outside the tools: the tools' own run times vary far
// more from one run to the next than what the front end adds.
#include "benchwindow.h"
#include "measure.h"
#include "modes.h"
#include "report.h"
#include "shellrun.h"

#include "core/jobs/conversionjob.h"
#include "core/jobs/whisperarguments.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// Runs before the first measured pair and is not counted: page cache, lazy set-up.
constexpr int kWarmUpRuns = 1;
// A pause between two measurements, so the next does not start while the last settles.
constexpr int kPauseMs = 50;

struct JobTimes {
    double wallMs = 0;
    double toolsMs = 0; // both tools, spawn to wait, as the stopwatch saw them
    double outsideMs() const { return wallMs - toolsMs; }
};

class JobBench final : public QObject {
public:
    explicit JobBench(const BenchOptions& options)
        : m_options(options)
        , m_window(options.appFolder, options.settingsFile)
        , m_stopwatchFile(options.workFolder + QStringLiteral("/stopwatch.txt")) {}

    void start() {
        qputenv("BENCH_STOPWATCH_FILE", QFile::encodeName(m_stopwatchFile));
        m_window.start();
        m_finalBase = BenchWindow::transcriptBase(m_options.mediaFile);
        QTimer::singleShot(kPauseMs, this, [this] { step(0); });
    }

private:
    void step(int run) {
        if (run == m_options.runs + kWarmUpRuns) {
            report();
            QCoreApplication::quit();
            return;
        }
        BenchWindow::removeTranscripts(m_options.mediaFile);
        const bool counted = run >= kWarmUpRuns;
        // Which side goes first alternates, so that drift over the run favours neither.
        if (run % 2 == 0) {
            shellJob(counted);
            QTimer::singleShot(kPauseMs, this, [this, run, counted] {
                windowJob(counted, [this, run] { next(run); });
            });
        } else {
            windowJob(counted, [this, run, counted] {
                QTimer::singleShot(kPauseMs, this, [this, run, counted] {
                    shellJob(counted);
                    next(run);
                });
            });
        }
    }

    void next(int run) {
        QTimer::singleShot(kPauseMs, this, [this, run] { step(run + 1); });
    }

    // The time both tools ran since the last call, from the stopwatch's records.
    double toolsMs() {
        QFile file(m_stopwatchFile);
        if (!file.open(QIODevice::ReadWrite))
            fail(QStringLiteral("no stopwatch records in ") + m_stopwatchFile);
        const QList<QByteArray> records = file.readAll().trimmed().split('\n');
        file.resize(0);
        if (records.size() != 2)
            fail(QStringLiteral("expected a stopwatch record for each tool, got %1: are the "
                                "tools of %2 the stopwatch?")
                     .arg(records.size())
                     .arg(m_options.appFolder));
        qint64 ns = 0;
        for (const QByteArray& record : records) {
            const QList<QByteArray> fields = record.split(' ');
            ns += fields.value(2).toLongLong() - fields.value(1).toLongLong();
        }
        return measure::milliseconds(ns);
    }

    void windowJob(bool counted, std::function<void()> done) {
        const qint64 cpu0 = measure::processCpuNs();
        const qint64 t0 = measure::monotonicNs();
        m_window.load(m_options.mediaFile, [this, counted, done, cpu0, t0] {
            QTimer::singleShot(0, this, [this, counted, done, cpu0, t0] {
                m_window.transcribe([this, counted, done, cpu0, t0] {
                    const qint64 t1 = measure::monotonicNs();
                    const qint64 cpu1 = measure::processCpuNs();
                    m_window.checkNoDialogs();
                    if (m_window.statusText() != QStringLiteral("Transcriptions ready") ||
                        !QFile::exists(m_finalBase + QStringLiteral(".srt")))
                        fail(QStringLiteral("the window's transcription failed: ") +
                             m_window.statusText());
                    const double tools = toolsMs();
                    if (counted) {
                        m_windowJobs.push_back({measure::milliseconds(t1 - t0), tools});
                        m_cpuMs.push_back(measure::milliseconds(cpu1 - cpu0));
                    }
                    QTimer::singleShot(0, this, done);
                });
            });
        });
    }

    void shellJob(bool counted) {
        const TFormWhisper& form = m_window.form();
        const QString temp = m_options.workFolder + QStringLiteral("/tmp");
        const QString wav = temp + QStringLiteral("/shell.wav");
        const WhisperModel& model = form.models[QStringLiteral("tiny.en")];
        WhisperArguments args;
        args.extraOptions = model.extraOptions;
        args.languageCode = QStringLiteral("en");
        args.modelFile = model.fileName;
        args.outputBase = temp + QStringLiteral("/shell-out");
        args.formats = {true, true, true};
        args.wavFile = wav;

        ShellCommand ffmpeg;
        ffmpeg.program = form.ffmpegExe;
        ffmpeg.arguments = ConversionJob::argumentList(m_options.mediaFile, wav);
        ShellCommand whisper;
        whisper.program = form.whisperExe;
        whisper.arguments = args.list();
        whisper.standardOutput = ShellCommand::Output::ToFile;
        whisper.standardOutputFile = m_options.workFolder + QStringLiteral("/shell.out.txt");
        whisper.standardErrorFile = m_options.workFolder + QStringLiteral("/shell.err.txt");
        whisper.environment.insert(QStringLiteral("GGML_NO_BACKTRACE"), QStringLiteral("1"));

        const qint64 t0 = measure::monotonicNs();
        QFile::remove(wav);
        const ShellRun converted = runCommand(ffmpeg);
        const ShellRun transcribed = runCommand(whisper);
        const qint64 t1 = measure::monotonicNs();
        if (converted.exitCode != 0 || transcribed.exitCode != 0)
            fail(QStringLiteral("the shell's commands failed: ffmpeg %1, whisper %2")
                     .arg(converted.exitCode)
                     .arg(transcribed.exitCode));
        const double tools = toolsMs();
        if (counted)
            m_shellJobs.push_back({measure::milliseconds(t1 - t0), tools});
    }

    void report() const {
        // Each window job is compared with the shell job next to it in time.
        std::vector<double> ratios, added, toolRatios, windowMs, shellMs, windowOutside,
            shellOutside;
        for (std::size_t i = 0; i < m_windowJobs.size(); ++i) {
            const JobTimes& window = m_windowJobs[i];
            const JobTimes& shell = m_shellJobs[i];
            ratios.push_back(window.wallMs / shell.wallMs);
            added.push_back(window.outsideMs() - shell.outsideMs());
            toolRatios.push_back(window.toolsMs / shell.toolsMs);
            windowMs.push_back(window.wallMs);
            shellMs.push_back(shell.wallMs);
            windowOutside.push_back(window.outsideMs());
            shellOutside.push_back(shell.outsideMs());
        }
        const double ratio = measure::median(ratios);
        const double addedMs = measure::median(added);
        const int runs = int(m_windowJobs.size());
        const QString benchmark = QStringLiteral("job, ") + m_options.label;
        printRow(
            {benchmark, QStringLiteral("wall time, window / shell"), number(ratio, 3),
             QStringLiteral("ratio"), QStringLiteral("<= 1.01"), ratio <= 1.01, runs,
             QStringLiteral("median of the pairs; median job: window %1 ms, shell %2 ms; "
                            "pairs range %3 to %4")
                 .arg(number(measure::median(windowMs), 1), number(measure::median(shellMs), 1),
                      number(*std::min_element(ratios.begin(), ratios.end()), 3),
                      number(measure::maximum(ratios), 3))});
        printRow({benchmark, QStringLiteral("added wall time per job, outside the tools"),
                  number(addedMs, 1), QStringLiteral("ms"), QStringLiteral("< 20"), addedMs < 20,
                  runs,
                  QStringLiteral("median of the pairs; outside the tools the window took %1 "
                                 "ms, the shell %2 ms")
                      .arg(number(measure::median(windowOutside), 1),
                           number(measure::median(shellOutside), 1))});
        printRow({benchmark, QStringLiteral("time inside the tools, window / shell"),
                  number(measure::median(toolRatios), 3), QStringLiteral("ratio"), QString(), true,
                  runs,
                  QStringLiteral("whether the window slows the tools down; pairs range %1 to %2")
                      .arg(number(*std::min_element(toolRatios.begin(), toolRatios.end()), 3),
                           number(measure::maximum(toolRatios), 3))});
        printRow({benchmark, QStringLiteral("CPU time of the program per job"),
                  number(measure::median(m_cpuMs), 1), QStringLiteral("ms"), QString(), true, runs,
                  QStringLiteral("the window's process alone, its children not counted")});
    }

    BenchOptions m_options;
    BenchWindow m_window;
    QString m_stopwatchFile;
    QString m_finalBase;
    std::vector<JobTimes> m_windowJobs;
    std::vector<JobTimes> m_shellJobs;
    std::vector<double> m_cpuMs;
};

} // namespace

namespace modes {

void job(const BenchOptions& options) {
    auto* bench = new JobBench(options);
    keepUntilQuit(bench);
    bench->start();
}

} // namespace modes
