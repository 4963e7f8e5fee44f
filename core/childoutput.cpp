#include "core/childoutput.h"

#include <QStringList>

QString chunkText(const QByteArray& chunk) {
    const qsizetype zero = chunk.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? chunk : chunk.left(zero));
}

bool ErrorWatch::inspect(const QString& chunk) {
    const QString marker = QStringLiteral("error:");
    if (!m_errorLine.isEmpty() || !chunk.contains(marker))
        return false;
    // Only CR LF splits: a lone CR or LF stays inside its piece.
    const QStringList pieces = chunk.split(QStringLiteral("\r\n"));
    for (const QString& piece : pieces)
        if (piece.startsWith(marker))
            m_errorLine = piece;
    return true;
}
