#pragma once

#include <QString>

// The text between double quotes, as the argument strings shown in the log write a path.
inline QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}
