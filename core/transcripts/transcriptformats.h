#pragma once

#include <QString>
#include <QStringList>

// Which transcripts a job asks for.
struct TranscriptFormats {
    bool srt = false;
    bool vtt = false;
    bool txt = false;
    bool json = false;
    bool csv = false;
    bool lrc = false;

    bool any() const { return srt || vtt || txt || json || csv || lrc; }
};

// One transcript format: its switch, its file extension, its name in messages and the
// recognizer's option that writes it.
struct TranscriptFormat {
    bool TranscriptFormats::*requested;
    const char* extension;
    const char* label;
    const char* option;
};

// The formats in the order of the recognizer's options; the arguments, the clean-up of
// temporary transcripts, the overwrite test and the placing of the transcripts all use it.
inline constexpr TranscriptFormat kTranscriptFormats[] = {
    {&TranscriptFormats::srt, ".srt", "SRT", "-osrt"},
    {&TranscriptFormats::vtt, ".vtt", "VTT", "-ovtt"},
    {&TranscriptFormats::txt, ".txt", "TXT", "-otxt"},
    {&TranscriptFormats::json, ".json", "JSON", "-oj"},
    {&TranscriptFormats::csv, ".csv", "CSV", "-ocsv"},
    {&TranscriptFormats::lrc, ".lrc", "LRC", "-olrc"},
};

// The extensions of every format, asked for or not.
inline QStringList transcriptExtensions() {
    QStringList extensions;
    for (const TranscriptFormat& format : kTranscriptFormats)
        extensions << QLatin1String(format.extension);
    return extensions;
}
