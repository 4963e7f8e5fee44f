#include "core/jobs/childoutput.h"

#include "platform/lineends.h"

#include <QStringList>

QString chunkText(const QByteArray& chunk) {
    const qsizetype zero = chunk.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? chunk : chunk.left(zero));
}

QString lastTextLine(const QByteArray& text) {
    const QList<QByteArray> lines = text.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QList<QByteArray> parts = line->split('\r');
        for (auto part = parts.crbegin(); part != parts.crend(); ++part)
            if (!part->trimmed().isEmpty())
                return QString::fromUtf8(part->trimmed());
    }
    return QString();
}

bool ErrorWatch::inspect(const QString& chunk) {
    const QString marker = QStringLiteral("error:");
    if (!m_errorLine.isEmpty() || !chunk.contains(marker))
        return false;
    // The pieces are the child's lines as the platform ends them.
    const QStringList pieces = splitAtLineEnds(chunk);
    for (const QString& piece : pieces)
        if (piece.startsWith(marker))
            m_errorLine = piece;
    return true;
}
