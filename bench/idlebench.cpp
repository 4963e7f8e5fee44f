// Idle cost: what the program spends while nothing happens, with no job and while a child
// runs that prints nothing.
#include "benchwindow.h"
#include "childreport.h"
#include "measure.h"
#include "modes.h"
#include "report.h"
#include "shellrun.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

// Time for the last job's leftovers (deleted objects, repaints) before a quiet spell counts.
constexpr int kSettleMs = 1000;

class IdleOnce final : public QObject {
public:
    explicit IdleOnce(const BenchOptions& options)
        : m_options(options)
        , m_window(options.appFolder, options.settingsFile) {}

    void start() {
        m_window.start();
        m_window.load(m_options.mediaFile, [this] {
            QTimer::singleShot(kSettleMs, this,
                               [this] { quietSpell("no_job", [this] { silentChild(); }); });
        });
    }

private:
    void silentChild() {
        BenchWindow::removeTranscripts(m_options.mediaFile);
        m_window.transcribe([this] {
            m_window.checkNoDialogs();
            QCoreApplication::quit();
        });
        QTimer::singleShot(kSettleMs, this,
                           [this] { quietSpell("silent_child", [this] { m_window.stop(); }); });
    }

    // Measures one spell of the given length in which the driver itself only waits.
    void quietSpell(const char* name, std::function<void()> then) {
        const qint64 cpu0 = measure::processCpuNs();
        const qint64 wakeups0 = measure::voluntarySwitches();
        QTimer::singleShot(int(m_options.seconds * 1000), this, [this, name, then, cpu0, wakeups0] {
            const qint64 cpu = measure::processCpuNs() - cpu0;
            const qint64 wakeups = measure::voluntarySwitches() - wakeups0;
            printValue((QByteArray(name) + "_cpu_ms").constData(), measure::milliseconds(cpu));
            printValue((QByteArray(name) + "_wakeups").constData(), wakeups);
            then();
        });
    }

    BenchOptions m_options;
    BenchWindow m_window;
};

} // namespace

namespace modes {

void idleOnce(const BenchOptions& options) {
    auto* bench = new IdleOnce(options);
    keepUntilQuit(bench);
    bench->start();
}

void idle(const BenchOptions& options) {
    ShellCommand once;
    once.program = QCoreApplication::applicationFilePath();
    once.arguments = QStringList{QStringLiteral("idle-once")} + options.toArguments();
    once.standardOutput = ShellCommand::Output::Capture;
    // Silent for longer than the spell and the settling before it.
    once.environment.insert(QStringLiteral("FAKE_WHISPER_SCRIPT"),
                            QStringLiteral("sleep %1").arg(int(options.seconds * 1000) + 10000));

    std::vector<double> childCpu, childWakeups, noJobCpu, noJobWakeups;
    for (int run = 0; run < options.runs; ++run) {
        const ShellRun result = runCommand(once);
        const QMap<QString, QString> values = parseValues(result.standardOutput);
        if (result.exitCode != 0 || !values.contains(QStringLiteral("silent_child_cpu_ms")))
            fail(QStringLiteral("the idle run failed (exit %1)").arg(result.exitCode));
        childCpu.push_back(values.value(QStringLiteral("silent_child_cpu_ms")).toDouble());
        childWakeups.push_back(values.value(QStringLiteral("silent_child_wakeups")).toDouble());
        noJobCpu.push_back(values.value(QStringLiteral("no_job_cpu_ms")).toDouble());
        noJobWakeups.push_back(values.value(QStringLiteral("no_job_wakeups")).toDouble());
    }
    const int runs = options.runs;
    const QString seconds = number(options.seconds, 0);
    const QString benchmark = QStringLiteral("idle, %1 s").arg(seconds);
    const double cpu = measure::median(childCpu);
    printRow({benchmark, QStringLiteral("CPU time while a silent child runs"), number(cpu, 2),
              QStringLiteral("ms"), QStringLiteral("< 10"), cpu < 10, runs,
              QStringLiteral("largest %1 ms").arg(number(measure::maximum(childCpu), 2))});
    printRow({benchmark, QStringLiteral("wake-ups while a silent child runs"),
              number(measure::median(childWakeups), 0), QStringLiteral("count"), QString(), true,
              runs, QStringLiteral("voluntary context switches of the program")});
    printRow({benchmark, QStringLiteral("CPU time with no job"),
              number(measure::median(noJobCpu), 2), QStringLiteral("ms"), QString(), true, runs,
              QStringLiteral("%1 wake-ups").arg(number(measure::median(noJobWakeups), 0))});
    QCoreApplication::quit();
}

} // namespace modes
