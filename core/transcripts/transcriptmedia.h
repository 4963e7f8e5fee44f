#pragma once

#include <QString>

// Where the media file of a transcript lies. A job names its transcripts after the media
// file and the language code ("talk.mp3" gives "talk-it.srt" beside it), so the media file
// is the file beside the transcript that is named like it without the language code (or,
// for a transcript named otherwise, like it) with another extension. The usual media
// extensions are preferred; empty when there is none.
QString findMediaForTranscript(const QString& transcriptPath);
