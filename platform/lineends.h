#pragma once

#include <QString>
#include <QStringList>

// Text with "\n" line ends turned into the platform's own (CR LF on Windows).
QString withNativeLineEnds(const QString& text);

// The lines of a child's output, split at the platform's line end: CR LF on Windows, where a
// lone CR or LF stays inside its line; LF elsewhere, a CR before it dropped. Empty pieces
// count as lines.
QStringList splitAtLineEnds(const QString& text);
