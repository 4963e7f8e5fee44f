#include "core/whisperarguments.h"

namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString WhisperArguments::text() const {
    QString args;
    if (!extraOptions.isEmpty())
        args += QLatin1Char(' ') + extraOptions + QLatin1Char(' ');
    args += QStringLiteral(" --language ") + languageCode;
    args += QStringLiteral(" --model ") + quoted(modelFile);
    args += QStringLiteral(" --output-file ") + quoted(outputBase);
    if (translate)
        args += QStringLiteral(" -tr");
    if (diarize)
        args += QStringLiteral(" -di");
    if (srt)
        args += QStringLiteral(" -osrt");
    if (vtt)
        args += QStringLiteral(" -ovtt");
    if (txt)
        args += QStringLiteral(" -otxt");
    args += QStringLiteral(" ") + quoted(wavFile);
    return args;
}

QStringList WhisperArguments::list() const {
    QStringList args = extraOptions.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    args << QStringLiteral("--language") << languageCode << QStringLiteral("--model") << modelFile
         << QStringLiteral("--output-file") << outputBase;
    if (translate)
        args << QStringLiteral("-tr");
    if (diarize)
        args << QStringLiteral("-di");
    if (srt)
        args << QStringLiteral("-osrt");
    if (vtt)
        args << QStringLiteral("-ovtt");
    if (txt)
        args << QStringLiteral("-otxt");
    args << wavFile;
    return args;
}
