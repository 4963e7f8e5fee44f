#pragma once

#include "benchoptions.h"

#include <QCoreApplication>

// The benchmark modes. Each runs in the event loop of the application object that main()
// made, prints its rows and ends the loop; the "-once" modes run in a fresh driver process
// that their parent mode started, and print key=value lines for it instead.
namespace modes {

void job(const BenchOptions& options);
void latency(const BenchOptions& options);
void flood(const BenchOptions& options);
void floodOnce(const BenchOptions& options);
void idle(const BenchOptions& options);
void idleOnce(const BenchOptions& options);
void startup(const BenchOptions& options);
void viewer(const BenchOptions& options);

} // namespace modes

// A mode's object lives until the event loop ends, and goes before the application object:
// its windows must not outlive it.
inline void keepUntilQuit(QObject* object) {
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     QCoreApplication::instance(), [object] { delete object; });
}
