#pragma once

#include "core/models/checksumtable.h"

#include <QByteArray>
#include <QString>

// The SHA-256 of each model file whose first download had no published checksum, in
// sha256sum format, in a small file beside the settings: a later download of the same file
// must match it, as if it had been published.
class KeptChecksums final {
public:
    explicit KeptChecksums(QString file);

    // The file beside a settings file.
    static QString besideSettings(const QString& settingsFile);

    const QString& file() const { return m_file; }
    // The kept SHA-256 of fileName (lower-case hex), or empty.
    QByteArray find(const QString& fileName) const;
    // Keeps the SHA-256 of fileName, replacing an older one; false (and why) when the file
    // cannot be written.
    bool keep(const QString& fileName, const QByteArray& sha256Hex, QString* error) const;

private:
    QString m_file;
};

// Where the checksum a download is checked against comes from.
enum class ChecksumSource {
    Published, // the table built into the program (or VARUNDO_MODEL_CHECKSUMS)
    Kept,      // the SHA-256 of an earlier download, in KeptChecksums
    None,      // neither: the download needs the user's consent, and its SHA-256 is kept
};

ChecksumSource checksumSource(const ChecksumTable& published, const KeptChecksums& kept,
                              const QString& fileName);
