#include "core/jobs/whisperarguments.h"

#include "core/jobs/quoting.h"

bool WhisperArguments::asksFor(const TranscriptFormat& format) const {
    if (format.madeByProgram())
        return false;
    // Documents are made from the SRT's segments.
    return formats.*format.requested ||
           (format.requested == &TranscriptFormats::srt && formats.documents());
}

QString WhisperArguments::text() const {
    QString args;
    if (!extraOptions.isEmpty())
        args += QLatin1Char(' ') + extraOptions + QLatin1Char(' ');
    args += QStringLiteral(" --language ") + languageCode;
    args += QStringLiteral(" --model ") + quoted(modelFile);
    args += QStringLiteral(" --output-file ") + quoted(outputBase);
    if (threads > 0)
        args += QStringLiteral(" --threads ") + QString::number(threads);
    if (translate)
        args += QStringLiteral(" -tr");
    if (diarize)
        args += QStringLiteral(" -di");
    for (const QString& option : formatOptions())
        args += QLatin1Char(' ') + option;
    args += additionalText;
    if (offsetMs > 0)
        args += QStringLiteral(" -ot ") + QString::number(offsetMs) + QStringLiteral(" --prompt ") +
                quoted(prompt);
    args += QLatin1Char(' ') + quoted(wavFile);
    return args;
}

QStringList WhisperArguments::list() const {
    QStringList args = extraOptions.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    args << QStringLiteral("--language") << languageCode << QStringLiteral("--model") << modelFile
         << QStringLiteral("--output-file") << outputBase;
    if (threads > 0)
        args << QStringLiteral("--threads") << QString::number(threads);
    if (translate)
        args << QStringLiteral("-tr");
    if (diarize)
        args << QStringLiteral("-di");
    args << formatOptions() << additionalArguments;
    if (offsetMs > 0)
        args << QStringLiteral("-ot") << QString::number(offsetMs) << QStringLiteral("--prompt")
             << prompt;
    args << wavFile;
    return args;
}

QStringList WhisperArguments::formatOptions() const {
    QStringList options;
    for (const TranscriptFormat& format : kTranscriptFormats) {
        if (!asksFor(format))
            continue;
        if (fullJson && format.requested == &TranscriptFormats::json)
            options << QStringLiteral("-ojf");
        else
            options << QLatin1String(format.option);
    }
    if (fullJson && !formats.json)
        options << QStringLiteral("-ojf");
    return options;
}
