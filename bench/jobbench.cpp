// Whole jobs, load + convert + transcribe, through the window against the same two
// commands run one after the other as a shell runs them.
#include "benchwindow.h"
#include "measure.h"
#include "modes.h"
#include "report.h"
#include "shellrun.h"

#include "core/conversionjob.h"
#include "core/whisperarguments.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// Runs before the first measured pair and is not counted: page cache, lazy set-up.
constexpr int kWarmUpRuns = 1;
// A pause between two measurements, so the next does not start while the last settles.
constexpr int kPauseMs = 50;

class JobBench final : public QObject {
public:
    explicit JobBench(const BenchOptions& options)
        : m_options(options)
        , m_window(options.appFolder, options.settingsFile) {}

    void start() {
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

    void windowJob(bool counted, std::function<void()> done) {
        const qint64 cpu0 = measure::processCpuNs();
        const qint64 t0 = measure::monotonicNs();
        m_window.load(m_options.mediaFile, [this, counted, done, cpu0, t0] {
            if (counted)
                m_windowConvertMs.push_back(measure::milliseconds(measure::monotonicNs() - t0));
            QTimer::singleShot(0, this, [this, counted, done, cpu0, t0] {
                m_window.transcribe([this, counted, done, cpu0, t0] {
                    const qint64 t1 = measure::monotonicNs();
                    const qint64 cpu1 = measure::processCpuNs();
                    m_window.checkNoDialogs();
                    if (m_window.statusText() != QStringLiteral("Transcriptions ready") ||
                        !QFile::exists(m_finalBase + QStringLiteral(".srt")))
                        fail(QStringLiteral("the window's transcription failed: ") +
                             m_window.statusText());
                    if (counted) {
                        m_windowMs.push_back(measure::milliseconds(t1 - t0));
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
        args.srt = args.vtt = args.txt = true;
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
        if (counted) {
            m_shellMs.push_back(measure::milliseconds(t1 - t0));
            m_shellConvertMs.push_back(measure::milliseconds(converted.endNs - t0));
        }
    }

    void report() const {
        // Each window job is compared with the shell job next to it in time.
        std::vector<double> ratios, added, addedConverting;
        for (std::size_t i = 0; i < m_windowMs.size(); ++i) {
            ratios.push_back(m_windowMs[i] / m_shellMs[i]);
            added.push_back(m_windowMs[i] - m_shellMs[i]);
            addedConverting.push_back(m_windowConvertMs[i] - m_shellConvertMs[i]);
        }
        const double ratio = measure::median(ratios);
        const double addedMs = measure::median(added);
        const int runs = int(m_windowMs.size());
        const QString benchmark = QStringLiteral("job, ") + m_options.label;
        printRow({benchmark, QStringLiteral("wall time, window / shell"), number(ratio, 3),
                  QStringLiteral("ratio"), QStringLiteral("<= 1.01"), ratio <= 1.01, runs,
                  QStringLiteral("median of the pairs; median job: window %1 ms, shell %2 ms")
                      .arg(number(measure::median(m_windowMs), 1),
                           number(measure::median(m_shellMs), 1))});
        printRow({benchmark, QStringLiteral("added wall time per job"), number(addedMs, 1),
                  QStringLiteral("ms"), QStringLiteral("< 20"), addedMs < 20, runs,
                  QStringLiteral("median of the pairs, %1 ms of it up to the converted WAV; "
                                 "pairs range %2 to %3 ms")
                      .arg(number(measure::median(addedConverting), 1),
                           number(*std::min_element(added.begin(), added.end()), 1),
                           number(measure::maximum(added), 1))});
        printRow({benchmark, QStringLiteral("CPU time of the program per job"),
                  number(measure::median(m_cpuMs), 1), QStringLiteral("ms"), QString(), true, runs,
                  QStringLiteral("the window's process alone, its children not counted")});
    }

    BenchOptions m_options;
    BenchWindow m_window;
    QString m_finalBase;
    std::vector<double> m_windowMs;
    std::vector<double> m_shellMs;
    std::vector<double> m_cpuMs;
    // Up to the end of the conversion.
    std::vector<double> m_windowConvertMs;
    std::vector<double> m_shellConvertMs;
};

} // namespace

namespace modes {

void job(const BenchOptions& options) {
    auto* bench = new JobBench(options);
    keepUntilQuit(bench);
    bench->start();
}

} // namespace modes
