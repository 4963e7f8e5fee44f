#pragma once

#include <QString>

#include <optional>

class QFile;

// Where a WAV file keeps its samples, from its header.
struct WavLayout {
    quint16 channels = 0;
    quint16 blockAlign = 0; // bytes per frame, all channels
    quint32 byteRate = 0;
    qint64 dataOffset = 0;
    qint64 dataSize = 0; // bounded by the file's length
};

// Walks the chunks of an open RIFF WAVE file up to "data"; the file is left at its first
// sample. Nothing when the header cannot be read.
std::optional<WavLayout> readWavLayout(QFile& file);

// The playing time of a PCM WAV file from its header, or nothing when it has none we can read.
std::optional<double> wavDurationSeconds(const QString& path);
