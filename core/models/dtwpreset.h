#pragma once

#include <QByteArray>
#include <QString>

// The recognizer's dynamic-time-warping presets (-dtw) name the attention heads that align
// text with audio, which differ from model to model: the preset follows the model's shape
// as its file's header gives it.
namespace dtwpreset {

// "tiny", "base.en", "large.v3", …, from the start of a GGML whisper model file; empty when
// the header is not one or no preset has that shape. modelKey ("large-v1") tells apart the
// large models whose shapes are the same.
QString fromHeader(const QByteArray& header, const QString& modelKey = QString());
QString forModelFile(const QString& modelFile, const QString& modelKey = QString());

} // namespace dtwpreset
