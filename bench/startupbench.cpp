// Start-up: from the spawn of a process to its first window on screen, and its memory once
// it idles, for the program and for the floor program.
#include "childreport.h"
#include "measure.h"
#include "modes.h"
#include "report.h"
#include "shellrun.h"

#include <QCoreApplication>

#include <vector>

namespace {

constexpr int kWarmUpRuns = 1;

struct StartSamples {
    std::vector<double> ms;
    std::vector<double> peakMb;
    std::vector<double> devicesMs; // only the runs that looked for graphics devices
};

void startOnce(const QString& program, const QStringList& arguments, StartSamples* samples) {
    ShellCommand command;
    command.program = program;
    command.arguments = arguments;
    command.standardOutput = ShellCommand::Output::Capture;
    const ShellRun run = runCommand(command);
    const QMap<QString, QString> values = parseValues(run.standardOutput);
    const qint64 shown = values.value(QStringLiteral("shown_ns")).toLongLong();
    if (run.exitCode != 0 || shown == 0)
        fail(QStringLiteral("%1 did not show its window (exit %2)").arg(program).arg(run.exitCode));
    if (samples) {
        samples->ms.push_back(measure::milliseconds(shown - run.spawnNs));
        samples->peakMb.push_back(values.value(QStringLiteral("peak_kb")).toDouble() / 1024.0);
        if (const qint64 devices = values.value(QStringLiteral("devices_ns")).toLongLong())
            samples->devicesMs.push_back(measure::milliseconds(devices - run.spawnNs));
    }
}

} // namespace

namespace modes {

void startup(const BenchOptions& options) {
    const QString program = QStringLiteral(BENCH_START_PROGRAM);
    const QStringList arguments = {options.appFolder, options.settingsFile};
    const QString floorProgram = QStringLiteral(BENCH_FLOOR_PROGRAM);
    StartSamples varundo, floor;
    for (int run = 0; run < options.runs + kWarmUpRuns; ++run) {
        const bool counted = run >= kWarmUpRuns;
        // Alternating, so that neither always starts right after the other.
        if (run % 2) {
            startOnce(program, arguments, counted ? &varundo : nullptr);
            startOnce(floorProgram, {}, counted ? &floor : nullptr);
        } else {
            startOnce(floorProgram, {}, counted ? &floor : nullptr);
            startOnce(program, arguments, counted ? &varundo : nullptr);
        }
    }
    const int runs = options.runs;
    const double ms = measure::median(varundo.ms);
    const double floorMs = measure::median(floor.ms);
    const double peak = measure::median(varundo.peakMb);
    const double floorPeak = measure::median(floor.peakMb);
    const QString benchmark = QStringLiteral("start-up");
    printRow({benchmark, QStringLiteral("process start -> first window painted, program / floor"),
              number(ms / floorMs, 2), QStringLiteral("ratio"), QString(), true, runs,
              QStringLiteral("program %1 ms, floor %2 ms").arg(number(ms, 1), number(floorMs, 1))});
    printRow({benchmark, QStringLiteral("peak memory once idle, program / floor"),
              number(peak / floorPeak, 2), QStringLiteral("ratio"), QString(), true, runs,
              QStringLiteral("program %1 MiB, floor %2 MiB")
                  .arg(number(peak, 1), number(floorPeak, 1))});
    // The device probe runs in the background: the first frame above already includes
    // whatever its start costs the window.
    const QString devicesFigure = QStringLiteral("process start -> graphics devices known");
    if (varundo.devicesMs.empty()) {
        printRow({benchmark, devicesFigure, QStringLiteral("-"), QStringLiteral("ms"), QString(),
                  true, runs,
                  QStringLiteral("not looked for: the recognizer has no Vulkan back end beside "
                                 "it")});
    } else {
        const double devicesMs = measure::median(varundo.devicesMs);
        printRow({benchmark, devicesFigure, number(devicesMs, 1), QStringLiteral("ms"), QString(),
                  true, static_cast<int>(varundo.devicesMs.size()),
                  QStringLiteral("in a child process; the window was up after %1 ms")
                      .arg(number(ms, 1))});
    }
    QCoreApplication::quit();
}

} // namespace modes
