#pragma once

#include <QString>
#include <QStringList>

namespace tempnames {

// TEMP, else TMP, else (outside Windows) the system's temporary folder, with a trailing
// delimiter. Empty on Windows when neither variable is set.
QString temporaryDirectory();

// directory + prefix + five digits from 00000 upward + ".tmp": the first under which no file
// exists (a directory of that name does not count). Only computed, never created.
QString uniqueTemporaryName(const QString& directory, const QString& prefix);

// Like uniqueTemporaryName, but takes the name by creating the ".tmp" file exclusively, so
// that no other job or instance can take it until releaseTemporaryName. The file holds the
// owner's process id. Empty on failure.
QString reserveTemporaryName(const QString& directory, const QString& prefix);

// Removes the reservations of owners that no longer run (a program that was killed), with
// every file derived from them (the reserved name followed by "."). A reservation without
// an owner's id, or of an owner that still runs, is left alone.
void removeStaleReservations(const QString& directory, const QString& prefix);

// Deletes a reserved name and the files derived from it by appending the given suffixes.
void releaseTemporaryName(const QString& name, const QStringList& derivedSuffixes = {});

} // namespace tempnames
