#pragma once

#include <QString>

// The product name and file version, set once in the build.
inline QString productName() {
    return QStringLiteral(VARUNDO_PRODUCT_NAME);
}
inline QString fileVersion() {
    return QStringLiteral(VARUNDO_FILE_VERSION);
}
// "Varundo v0.5.5.0": the first line of the log and the About window's title.
inline QString versionLine() {
    return productName() + QStringLiteral(" v") + fileVersion();
}
