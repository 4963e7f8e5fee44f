#pragma once

#include "core/transcripts/subtitlerules.h"
#include "core/transcripts/transcriptformats.h"

#include <QString>
#include <QStringList>

// What the program makes of the recognizer's full JSON after a run: the subtitle rules, and
// whether the words are timed by dynamic time warping.
struct SubtitleJob {
    SubtitleRules rules;
    bool dtw = false;
    // The transcripts the program writes; none: the recognizer writes them all.
    TranscriptFormats formats;
    // The user asked for the JSON, so the full one stays.
    bool keepJson = false;

    // With the rules on the program writes the SRT and VTT too; ASS and karaoke always.
    static TranscriptFormats programFormats(const TranscriptFormats& requested,
                                            const SubtitleRules& rules);
};

namespace subtitlefiles {

// Writes each of job.formats as tempBase + its extension from tempBase + ".json", and
// deletes that JSON when it is not kept. Returns what went wrong, one line each (a missing
// or unreadable JSON leaves those transcripts unwritten, which their placing reports).
QStringList write(const QString& tempBase, const SubtitleJob& job);

} // namespace subtitlefiles
