#pragma once

#include <QString>

// Text with "\n" line ends turned into the platform's own (CR LF on Windows).
QString withNativeLineEnds(const QString& text);
