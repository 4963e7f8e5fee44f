#pragma once

#include <QString>

#include <vector>

// Reads a WAV file of 16-bit PCM mono at sampleRate (what the conversion writes for the
// recognizer) as samples in [-1, 1]. False with failure set for any other file.
bool readWavSamples(const QString& path, int sampleRate, std::vector<float>* samples,
                    QString* failure);
