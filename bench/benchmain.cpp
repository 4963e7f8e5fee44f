// varundo-bench MODE [--name value]...: one benchmark mode, see modes.h; bench/run runs
// them all and builds the table.
#include "app/varundoapplication.h"
#include "modes.h"
#include "report.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

int main(int argc, char** argv) {
    const std::map<QString, std::function<void(const BenchOptions&)>> windowModes = {
        {QStringLiteral("job"), modes::job},
        {QStringLiteral("latency"), modes::latency},
        {QStringLiteral("flood-once"), modes::floodOnce},
        {QStringLiteral("idle-once"), modes::idleOnce},
        {QStringLiteral("viewer"), modes::viewer},
    };
    const std::map<QString, std::function<void(const BenchOptions&)>> parentModes = {
        {QStringLiteral("flood"), modes::flood},
        {QStringLiteral("idle"), modes::idle},
        {QStringLiteral("startup"), modes::startup},
    };
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool window = windowModes.count(mode) > 0;
    if (!window && parentModes.count(mode) == 0)
        fail(QStringLiteral(
            "usage: varundo-bench job|latency|flood|idle|startup|viewer [--name value]..."));

    // Modes that drive the window get the program's own application object; the others
    // only start processes.
    std::unique_ptr<QCoreApplication> app;
    if (window)
        app = std::make_unique<VarundoApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    const BenchOptions options = BenchOptions::parse(QCoreApplication::arguments().mid(2));
    const auto run = window ? windowModes.at(mode) : parentModes.at(mode);
    QTimer::singleShot(0, app.get(), [run, options] { run(options); });
    return QCoreApplication::exec();
}
