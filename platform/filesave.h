#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// The one way this program replaces a file it saves (settings, transcripts, the viewer's
// corrections, downloaded models, journals, exports): the new content goes to a temporary
// file beside the target, every write is checked, the size on disk is checked against the
// bytes written, and only then is the temporary file renamed over the target. On any failure
// the target keeps its old content (or stays absent) and errorString() says why.
//
// Unbuffered on purpose: a buffered QSaveFile can lose the error of its last flush on a full
// disk and rename a short file over the old one.
class FileSave final {
public:
    explicit FileSave(const QString& path);
    // An uncommitted save is cancelled: the temporary file goes, the target stays.
    ~FileSave();

    bool open();
    // False once any write has failed; later writes are refused.
    bool write(const QByteArray& bytes);
    // Checks the size, flushes to disk and renames; false leaves the target as it was.
    bool commit();
    void cancel();

    QString errorString() const { return m_error; }
    qint64 written() const { return m_written; }

    Q_DISABLE_COPY_MOVE(FileSave)

private:
    QString shortWriteReason(qint64 missing) const;
    bool fail(const QString& why);

    QSaveFile m_file;
    qint64 m_written = 0;
    bool m_failed = false;
    QString m_error;
};
