#pragma once

#include "core/transcripts/subtitlewriters.h"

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
    bool docx = false;
    bool odt = false;
    bool pdf = false;
    bool html = false;
    bool ass = false;
    bool karaoke = false; // two files: ASS and WebVTT with the words' times

    bool any() const {
        return srt || vtt || txt || json || csv || lrc || documents() || ass || karaoke;
    }
    // A document is made by the program from the segments of the SRT transcript.
    bool documents() const { return docx || odt || pdf || html; }
};

// One transcript format: its switch, its file extension, its name in messages, the
// recognizer's option that writes it, and the writer that makes it from the recognizer's
// timed words (the subtitles). A format without an option the program makes itself: a
// subtitle from the words, a document from the segments of the SRT, after the recognizer
// has written them.
struct TranscriptFormat {
    bool TranscriptFormats::*requested;
    const char* extension;
    const char* label;
    const char* option;
    QByteArray (*write)(const QList<SubtitleCue>& cues) = nullptr;

    bool madeByProgram() const { return option == nullptr; }
    bool isDocument() const { return madeByProgram() && write == nullptr; }
};

// The formats in the order of the recognizer's options; the arguments, the clean-up of
// temporary transcripts, the overwrite test and the placing of the transcripts all use it.
inline constexpr TranscriptFormat kTranscriptFormats[] = {
    {&TranscriptFormats::srt, ".srt", "SRT", "-osrt", subtitlewriters::srt},
    {&TranscriptFormats::vtt, ".vtt", "VTT", "-ovtt", subtitlewriters::vtt},
    {&TranscriptFormats::txt, ".txt", "TXT", "-otxt"},
    {&TranscriptFormats::json, ".json", "JSON", "-oj"},
    {&TranscriptFormats::csv, ".csv", "CSV", "-ocsv"},
    {&TranscriptFormats::lrc, ".lrc", "LRC", "-olrc"},
    {&TranscriptFormats::docx, ".docx", "DOCX", nullptr},
    {&TranscriptFormats::odt, ".odt", "ODT", nullptr},
    {&TranscriptFormats::pdf, ".pdf", "PDF", nullptr},
    {&TranscriptFormats::html, ".html", "HTML", nullptr},
    {&TranscriptFormats::ass, ".ass", "ASS", nullptr, subtitlewriters::ass},
    {&TranscriptFormats::karaoke, ".karaoke.ass", "karaoke ASS", nullptr,
     subtitlewriters::karaokeAss},
    {&TranscriptFormats::karaoke, ".karaoke.vtt", "karaoke VTT", nullptr,
     subtitlewriters::karaokeVtt},
};

inline bool operator==(const TranscriptFormats& a, const TranscriptFormats& b) {
    for (const TranscriptFormat& format : kTranscriptFormats)
        if (a.*format.requested != b.*format.requested)
            return false;
    return true;
}
inline bool operator!=(const TranscriptFormats& a, const TranscriptFormats& b) {
    return !(a == b);
}

// The raw log: everything the recognizer printed on its standard output, beside the
// transcripts as finalBase + this extension.
inline QString rawLogExtension() {
    return QStringLiteral(".out.txt");
}

// The extensions of every format, asked for or not.
inline QStringList transcriptExtensions() {
    QStringList extensions;
    for (const TranscriptFormat& format : kTranscriptFormats)
        extensions << QLatin1String(format.extension);
    return extensions;
}
