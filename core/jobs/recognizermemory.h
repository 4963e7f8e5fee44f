#pragma once

#include <QString>
#include <QtGlobal>

// The recognizer's memory: a limit that no healthy run reaches, so that a damaged model
// that makes it grow without end is stopped before the machine starts to swap.
namespace recognizermemory {

// Measured with whisper-cli 1.9.1 under RLIMIT_DATA: a 7.5 MB test model needs 602 MB, a
// base-sized 147 MB one 840 MB; ten minutes of audio add 62 MB, 242 MB with diarization. The
// limit allows about twice that: a fixed part for the buffers every model has, four times the
// model and eight times the WAV file. It never exceeds three quarters of the machine's memory
// (physicalBytes; 0 when unknown).
qint64 limitFor(qint64 modelBytes, qint64 wavBytes, qint64 physicalBytes);

// What the recognizer prints on standard error when an allocation fails.
bool reportsAllocationFailure(const QString& standardError);

QString outOfMemoryText();

} // namespace recognizermemory
