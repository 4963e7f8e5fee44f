#pragma once

#include "core/transcripts/transcriptentry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What a document of a transcript shows besides the text.
struct DocumentOptions {
    bool withTimes = true;
    bool withSpeakers = true; // only where diarization labelled some segment
};

// One paragraph: a speaker's turn, or the speech up to a pause.
struct DocumentParagraph {
    qint64 startMs = TranscriptEntry::kNoTime;
    QString speaker; // the name shown; empty without speakers
    QString text;
};

// A transcript as a document lays it out: a title (the media file's name), then paragraphs.
struct DocumentContent {
    QString title;
    QString language; // the language code of the transcript ("ja"), empty when unknown
    DocumentOptions options;
    QList<DocumentParagraph> paragraphs;

    // What stands before a paragraph's text: "[00:12:04] Speaker 1: ", "[00:12:04] ", or "".
    QString lead(const DocumentParagraph& paragraph) const;
};

namespace documentcontent {

// A silence this long between two segments starts a new paragraph.
inline constexpr qint64 kPauseMs = 2000;

// The paragraphs of segments with their current texts (one per entry): a new one where the
// speaker changes or after a pause.
DocumentContent build(const QString& title, const QList<TranscriptEntry>& entries,
                      const QStringList& texts, const DocumentOptions& options);

// A speaker's label as shown: diarization's numbers become "Speaker 1", names stay.
QString speakerName(const QString& label);

// "00:12:04": hours, minutes and seconds.
QString timeText(qint64 ms);

} // namespace documentcontent

// Turns a document's content into the bytes of a file of the format with that extension
// (".docx"); empty with the reason in error when it cannot. The writers need Qt's GUI
// module, so the program hands this to the jobs.
using DocumentMaker =
    std::function<QByteArray(const QString& extension, const DocumentContent&, QString* error)>;
