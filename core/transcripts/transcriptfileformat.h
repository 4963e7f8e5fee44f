#pragma once

#include <QList>
#include <QString>

// The transcript files a job can leave next to the media file, in the order the viewer
// prefers them as the source of its segments.
enum class TranscriptFileFormat { Srt, Vtt, Txt, Lrc, Csv, Ass };

struct TranscriptFileInfo {
    TranscriptFileFormat format;
    const char* suffix; // with its dot
    const char* label;
    bool hasTimes; // the viewer can show its segments against the recording
};

inline constexpr TranscriptFileInfo kTranscriptFiles[] = {
    {TranscriptFileFormat::Srt, ".srt", "SRT", true},
    {TranscriptFileFormat::Vtt, ".vtt", "VTT", true},
    {TranscriptFileFormat::Txt, ".txt", "TXT", false},
    {TranscriptFileFormat::Lrc, ".lrc", "LRC", true},
    {TranscriptFileFormat::Csv, ".csv", "CSV", true},
    {TranscriptFileFormat::Ass, ".ass", "ASS", true},
    // Their words carry times: the viewer lights them up as they are heard.
    {TranscriptFileFormat::Ass, ".karaoke.ass", "karaoke ASS", true},
    {TranscriptFileFormat::Vtt, ".karaoke.vtt", "karaoke VTT", true},
};
