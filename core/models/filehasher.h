#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <memory>

// Hashes a file a piece per timer tick, so that a model of gigabytes is checked without
// freezing the window.
class FileHasher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileHasher)
public:
    explicit FileHasher(QObject* parent = nullptr);

    void start(const QString& file, QCryptographicHash::Algorithm algorithm);
    void stop();

signals:
    void progress(qint64 done, qint64 total);
    // hex is the lower-case digest; empty with error set when the file could not be read.
    void finished(const QByteArray& hex, const QString& error);

private:
    void hashPiece();

    QFile m_file;
    std::unique_ptr<QCryptographicHash> m_hash;
    QTimer m_timer;
};
