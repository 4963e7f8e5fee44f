#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QString>

#include <optional>

// The checksum a downloaded file must have; the length of the hex digits picks the hash.
struct ExpectedChecksum {
    QCryptographicHash::Algorithm algorithm = QCryptographicHash::Sha1;
    QByteArray hex; // lower case
    // "sha1sum" or "sha256sum": the command that checks the same sum.
    QString toolName() const;
};

// File name to checksum, read from text in sha1sum format: "<hex>  <name>" per line ("*" before
// the name for binary mode is allowed), blank lines and lines starting with "#" skipped.
class ChecksumTable final {
public:
    // An empty table and an error naming the line when the text is not in that format.
    static ChecksumTable parse(const QByteArray& text, QString* error);

    std::optional<ExpectedChecksum> find(const QString& fileName) const;
    bool isEmpty() const { return m_rows.isEmpty(); }

private:
    QList<QPair<QString, ExpectedChecksum>> m_rows;
};

// The table in use, and where it came from (for messages).
struct LoadedChecksums {
    ChecksumTable table;
    QString source; // the file named by VARUNDO_MODEL_CHECKSUMS, or empty for the built-in one
    QString error;  // why that file could not be used; the table is empty then
};

// The file named by the environment variable VARUNDO_MODEL_CHECKSUMS when it is set, else the
// table built into the program.
LoadedChecksums loadChecksums();
