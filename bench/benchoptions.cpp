/*
 * Turns name and value pairs into BenchOptions and back, so that a parent mode can hand its own
 * options to the child processes it starts. Options not given keep their defaults, and of an
 * option given twice the last value counts.
 */
#include "benchoptions.h"

#include "report.h"

BenchOptions BenchOptions::parse(const QStringList& arguments) {
    BenchOptions options;
    // Steps by two, a name and then its value; the check for a missing value has to come before
    // arguments[i + 1] is read.
    for (int i = 0; i < arguments.size(); i += 2) {
        const QString& name = arguments[i];
        if (i + 1 >= arguments.size())
            fail(QStringLiteral("%1 needs a value").arg(name));
        const QString& value = arguments[i + 1];
        if (name == QStringLiteral("--app"))
            options.appFolder = value;
        else if (name == QStringLiteral("--media"))
            options.mediaFile = value;
        else if (name == QStringLiteral("--work"))
            options.workFolder = value;
        else if (name == QStringLiteral("--settings"))
            options.settingsFile = value;
        else if (name == QStringLiteral("--label"))
            options.label = value;
        else if (name == QStringLiteral("--runs"))
            options.runs = value.toInt();
        else if (name == QStringLiteral("--lines"))
            options.lines = value.toInt();
        else if (name == QStringLiteral("--seconds"))
            options.seconds = value.toDouble();
        else if (name == QStringLiteral("--bytes"))
            options.bytes = value.toLongLong();
        else
            fail(QStringLiteral("unknown option %1").arg(name));
    }
    // toInt gives 0 for text that is no number, so "--runs abc" is refused here too. The medians
    // need at least one run.
    if (options.runs < 1)
        fail(QStringLiteral("--runs must be at least 1"));
    return options;
}

// Every option is written out, even an empty one, so names and values stay in pairs for parse. The
// seconds keep six significant digits: 0.1234567 is passed on as 0.123457.
QStringList BenchOptions::toArguments() const {
    return {QStringLiteral("--app"),      appFolder,
            QStringLiteral("--media"),    mediaFile,
            QStringLiteral("--work"),     workFolder,
            QStringLiteral("--settings"), settingsFile,
            QStringLiteral("--label"),    label,
            QStringLiteral("--runs"),     QString::number(runs),
            QStringLiteral("--lines"),    QString::number(lines),
            QStringLiteral("--seconds"),  QString::number(seconds),
            QStringLiteral("--bytes"),    QString::number(bytes)};
}
