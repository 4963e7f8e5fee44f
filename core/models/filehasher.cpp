/*
 * Reads a file in pieces from a zero-interval timer, so that other events are handled between
 * pieces, and feeds each piece to one running hash. hashPiece() ends the run itself, at the end of
 * the file or on a read error.
 */
#include "core/models/filehasher.h"

FileHasher::FileHasher(QObject* parent)
    : QObject(parent) {
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &FileHasher::hashPiece);
}

void FileHasher::start(const QString& file, QCryptographicHash::Algorithm algorithm) {
    stop();
    m_file.setFileName(file);
    m_hash = std::make_unique<QCryptographicHash>(algorithm);
    if (!m_file.open(QIODevice::ReadOnly)) {
        const QString error = m_file.errorString();
        // Queued, so that start() has returned before the signal arrives.
        QTimer::singleShot(0, this, [this, error] { emit finished({}, error); });
        return;
    }
    m_timer.start();
}

void FileHasher::stop() {
    m_timer.stop();
    m_file.close();
}

void FileHasher::hashPiece() {
    // About 20 ms of work per tick.
    constexpr qint64 pieceSize = 8 << 20;
    const QByteArray piece = m_file.read(pieceSize);
    // An empty read without an error is the end, which also gives an empty file its digest.
    if (piece.isEmpty() && m_file.error() != QFileDevice::NoError) {
        const QString error = m_file.errorString();
        stop();
        emit finished({}, error);
        return;
    }
    m_hash->addData(piece);
    emit progress(m_file.pos(), m_file.size());
    if (m_file.atEnd() || piece.isEmpty()) {
        stop();
        emit finished(m_hash->result().toHex(), QString());
    }
}
