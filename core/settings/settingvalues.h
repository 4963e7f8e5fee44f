#pragma once

#include <QString>
#include <QStringList>

class IniStore;

// What the settings file's values are taken as, where a value cannot be taken as it stands: a
// flag that is neither yes nor no, a thread count beyond the processors, a line length that is
// no count, an output folder that is no folder.
namespace settingvalues {

// The thread count a job uses for a setting: 0 (the automatic rule) stays, anything else is
// clamped to 1 ... processors.
int clampedThreads(int setting, int processors);

// The "threads" value as the file holds it: 0 (automatic) when absent or no whole number,
// negative counts as 1; not yet clamped to the processors, which change while the program runs.
int storedThreads(const IniStore& store);

// One line for each value that cannot be taken as it stands, saying what is used instead; for
// the log at start-up, so that each is said once. processors: the usable processors now.
QStringList warnings(const IniStore& store, int processors);

} // namespace settingvalues
