#pragma once

#include "core/transcripts/transcriptentry.h"
#include "core/transcripts/transcriptfileformat.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One transcript file as read: its segments, and everything around them kept as it was,
// so that writing it back changes only the texts that were edited. Written back with no
// text changed, it gives the same bytes: byte order mark, line ends and stray lines
// included.
class TranscriptDocument final {
public:
    static TranscriptDocument parse(TranscriptFileFormat format, const QByteArray& bytes);

    TranscriptFileFormat format() const { return m_format; }
    const QList<TranscriptEntry>& entries() const { return m_entries; }
    // What was skipped or found amiss while reading, one short phrase each.
    const QStringList& problems() const { return m_problems; }

    // The file with the texts of its segments replaced by texts (one per entry; a text
    // equal to the entry's own leaves that stretch untouched).
    QByteArray bytesWithTexts(const QStringList& texts) const;

private:
    QString encodedText(const QString& text) const;

    TranscriptFileFormat m_format = TranscriptFileFormat::Srt;
    bool m_byteOrderMark = false;
    QString m_content;
    QString m_lineEnd = QStringLiteral("\n");
    QList<TranscriptEntry> m_entries;
    QStringList m_problems;
};
