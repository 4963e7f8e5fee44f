#pragma once

#include <QString>

// One line of the results table. The driver prints rows tab-separated on standard output;
// bench/run turns them into the table and the CSV file.
struct ReportRow {
    QString benchmark;
    QString figure;
    QString value;
    QString unit;
    QString target; // empty: no target, the figure is information
    bool met = true;
    int runs = 0;
    QString note;
};

void printRow(const ReportRow& row);
// A number with the given decimals, without a thousands separator.
QString number(double value, int decimals);
// Fails the whole benchmark: the figures of a run that did not do its job mean nothing.
[[noreturn]] void fail(const QString& what);
