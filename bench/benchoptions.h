#pragma once

#include <QString>
#include <QStringList>

// The options every benchmark mode takes, as --name value pairs.
struct BenchOptions {
    QString appFolder;    // a program folder: bin/whisper, bin/ffmpeg, models/
    QString mediaFile;    // the speech file to load
    QString workFolder;   // scratch space; the temporary folder of the window is in it
    QString settingsFile; // the window's settings file, so the user's own stays untouched
    QString label;        // how the table names this case
    int runs = 5;
    int lines = 10;
    double seconds = 10;
    qint64 bytes = 200LL * 1024 * 1024;

    // Unknown options fail the benchmark.
    static BenchOptions parse(const QStringList& arguments);
    // The same options as arguments again, for a fresh copy of the driver.
    QStringList toArguments() const;
};
