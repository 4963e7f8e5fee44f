#pragma once

#include <QByteArray>
#include <QString>

// What the recognizer prints is read in chunks of at most this many bytes; each chunk
// becomes one log entry.
inline constexpr qint64 kChunkSize = 2048;

// A chunk as log text: cut short at its first zero byte, taken as UTF-8.
QString chunkText(const QByteArray& chunk);

// The last line with text in what a child printed; ffmpeg ends its progress lines with a
// carriage return only.
QString lastTextLine(const QByteArray& text);

// Watches the recognizer's standard error for its error reports. The first chunk holding
// "error:" asks for the child to be ended; its last line starting with
// "error:" becomes the error line. Once an error line is known, later chunks are ignored.
class ErrorWatch final {
public:
    // True when the child must be terminated because of this chunk.
    bool inspect(const QString& chunk);
    const QString& errorLine() const { return m_errorLine; }

private:
    QString m_errorLine;
};
