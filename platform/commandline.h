#pragma once

#include <QString>
#include <QStringList>

namespace commandline {

// Turns one argument string into an argument list: blanks (any character up to code 32) and
// commas separate items, a stretch in double quotes is one item without its quotes, and two
// double quotes inside it stand for one.
QStringList splitArguments(const QString& text);

// The command line shown for a child: the program, then each argument after one blank; the
// program and every argument holding a blank and no double quote are put in double quotes.
QString composeCommandLine(const QString& program, const QStringList& arguments);

} // namespace commandline
