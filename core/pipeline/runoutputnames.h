#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// The transcripts' names of one run of several files (a queue, a command line). Two media
// files whose transcripts would have the same names (x.wav and x.flac; a/ep1.mp3 and
// b/ep1.mp3 with one output folder) must not replace each other within the run: the later
// file's are named after its whole file name (x.flac-it.srt), and with a counter when that
// is taken as well (ep1.mp3-2-it.srt). The first file keeps the usual names.
class RunOutputNames final {
public:
    struct Names {
        QString outputBase; // what the language code and the extensions are appended to
        bool namedApart = false;
    };

    // outputFolder: where the transcripts go; empty: next to each media file.
    explicit RunOutputNames(const QString& outputFolder = QString());

    // The names of the media file's transcripts, taken for the rest of the run; the same
    // file asked again gets the same names.
    Names take(const QString& mediaFile);

private:
    QString placeOf(const QString& outputBase) const;

    QString m_outputFolder;
    QHash<QString, Names> m_byMedia;
    QSet<QString> m_taken; // where the bases put their transcripts, in the system's case
};

namespace runtexts {
// The log line for a file whose transcripts were named apart; the bases are the final ones
// (with the language code): "x.flac: another file of this run writes x-it.*, so this file's
// transcripts are named x.flac-it.* instead".
QString namedApart(const QString& mediaFile, const QString& usualBase, const QString& base);
} // namespace runtexts
