#include "report.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

QString cell(QString text) {
    return text.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

void printRow(const ReportRow& row) {
    const QString met = row.target.isEmpty()
                            ? QStringLiteral("-")
                            : (row.met ? QStringLiteral("yes") : QStringLiteral("no"));
    const QStringList cells = {cell(row.benchmark),
                               cell(row.figure),
                               cell(row.value),
                               cell(row.unit),
                               cell(row.target.isEmpty() ? QStringLiteral("-") : row.target),
                               met,
                               QString::number(row.runs),
                               cell(row.note)};
    std::printf("%s\n", cells.join(QLatin1Char('\t')).toUtf8().constData());
    std::fflush(stdout);
}

QString number(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

void fail(const QString& what) {
    std::fprintf(stderr, "varundo-bench: %s\n", what.toUtf8().constData());
    std::exit(1);
}
