#pragma once

#include <QByteArray>
#include <QString>

// Whether the recognizer wrote a transcript completely. It does not report a failed write
// (a full disk), but it prints every segment on standard output first, so the last text it
// printed must be in each transcript, and a WebVTT file must begin with its header.
namespace transcriptcheck {

// Follows standard output and keeps the text of the last segment line that has any, without
// a speaker label: "[00:00:01.000 --> 00:00:02.000]  (speaker 1) Hello." gives "Hello.".
class LastSegmentText final {
public:
    // Lines may be cut anywhere between two calls.
    void feed(const QByteArray& bytes);
    const QString& text() const { return m_text; }

private:
    void scanLine(const QByteArray& line);

    QByteArray m_partialLine;
    QString m_text;
};

// Why the transcript with this extension and content is not complete; empty when it is.
// lastSegmentText is what LastSegmentText saw (empty: the recognizer printed no text).
QString whyIncomplete(const QString& extension, const QByteArray& content,
                      const QString& lastSegmentText);

} // namespace transcriptcheck
