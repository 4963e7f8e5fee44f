#pragma once

#include <QString>

#include <optional>

// True when the two channels of a two-channel WAV file hold the same samples throughout, as
// they do when a mono recording was converted to two channels; false at the first frame that
// differs. Nothing when the file is not a readable two-channel WAV. Reads in small blocks, so
// the memory it needs does not grow with the file.
std::optional<bool> wavChannelsIdentical(const QString& path);
