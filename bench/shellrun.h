#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Runs a program the way a shell runs a typed command: spawn, wait, nothing in between. The
// driver uses it for the side of each comparison that does not go through the window, and
// to start fresh copies of itself and of the start-up programs.
struct ShellRun {
    int exitCode = -1;         // the exit code, or -1 when the program did not end normally
    qint64 spawnNs = 0;        // monotonic clock right before the spawn
    qint64 endNs = 0;          // right after the wait returned
    QByteArray standardOutput; // only with Capture
};

struct ShellCommand {
    enum class Output { Discard, ToFile, Capture };
    QString program;
    QStringList arguments;
    Output standardOutput = Output::Discard;
    QString standardOutputFile;
    QString standardErrorFile;          // empty: discarded
    QMap<QString, QString> environment; // set on top of the driver's own
};

ShellRun runCommand(const ShellCommand& command);
