#pragma once

#include <QList>
#include <QString>

// The transcript files a job can leave next to the media file, in the order the viewer
// prefers them as the source of its segments.
enum class TranscriptFormat { Srt, Vtt, Txt, Lrc, Csv };

struct TranscriptFormatInfo {
    TranscriptFormat format;
    const char* suffix; // with its dot
    const char* label;
    bool hasTimes; // the viewer can show its segments against the recording
};

inline constexpr TranscriptFormatInfo kTranscriptFormats[] = {
    {TranscriptFormat::Srt, ".srt", "SRT", true},  {TranscriptFormat::Vtt, ".vtt", "VTT", true},
    {TranscriptFormat::Txt, ".txt", "TXT", false}, {TranscriptFormat::Lrc, ".lrc", "LRC", true},
    {TranscriptFormat::Csv, ".csv", "CSV", true},
};

inline const TranscriptFormatInfo& transcriptFormatInfo(TranscriptFormat format) {
    for (const TranscriptFormatInfo& info : kTranscriptFormats)
        if (info.format == format)
            return info;
    return kTranscriptFormats[0];
}

inline QString transcriptSuffix(TranscriptFormat format) {
    return QLatin1String(transcriptFormatInfo(format).suffix);
}
