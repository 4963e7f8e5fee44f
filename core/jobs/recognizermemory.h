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

// On a graphics device the driver and its shader compiler take memory of their own. Measured
// with whisper-cli 1.9.1 on Mesa's software device (lavapipe, LLVM 15), its shaders compiled
// afresh: the 7.5 MB test model's run failed under 1100 MiB and ran under 1300 MiB (a peak
// data size of 1187 MiB, against 602 MB on the processor). A device job's limit is the
// processor's plus 2 GiB, again at most three quarters of the machine's memory.
qint64 deviceLimitFor(qint64 modelBytes, qint64 wavBytes, qint64 physicalBytes);

// What the recognizer prints on standard error when an allocation fails.
bool reportsAllocationFailure(const QString& standardError);

QString outOfMemoryText();

} // namespace recognizermemory
