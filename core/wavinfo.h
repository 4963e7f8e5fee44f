#pragma once

#include <QString>

#include <optional>

// The playing time of a PCM WAV file from its header, or nothing when it has none we can read.
std::optional<double> wavDurationSeconds(const QString& path);
