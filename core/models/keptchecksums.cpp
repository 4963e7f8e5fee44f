/*
 * Keeps and looks up SHA-256 sums in a text file with one line per model file. find() and keep()
 * read that file anew on each call, so an instance holds only the path and sees what another one
 * has written. checksumSource() ranks a published checksum above a kept one.
 */
#include "core/models/keptchecksums.h"

#include "platform/filesystem.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>

KeptChecksums::KeptChecksums(QString file)
    : m_file(std::move(file)) {}

QString KeptChecksums::besideSettings(const QString& settingsFile) {
    return paths::join(paths::directoryOf(settingsFile), QStringLiteral("model-checksums.txt"));
}

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QByteArray KeptChecksums::find(const QString& fileName) const {
    if (m_file.isEmpty())
        return {};
    // A damaged file keeps nothing: every such download asks again.
    const ChecksumTable table = ChecksumTable::parse(readAll(m_file), nullptr);
    const std::optional<ExpectedChecksum> sum = table.find(fileName);
    // A digest of another algorithm counts as not kept.
    return sum && sum->algorithm == QCryptographicHash::Sha256 ? sum->hex : QByteArray();
}

bool KeptChecksums::keep(const QString& fileName, const QByteArray& sha256Hex,
                         QString* error) const {
    if (m_file.isEmpty()) {
        if (error)
            *error = QStringLiteral("no file to keep it in");
        return false;
    }
    QByteArray text = "# SHA-256 of model files whose checksum is not published, taken at "
                      "their first download.\n";
    // The text is rebuilt: entries of other files are carried over, and an older one of fileName
    // is left out so that the new line replaces it.
    for (const QByteArray& line : readAll(m_file).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        // The name is what follows the first space: "ab12  ggml-base.bin" gives " ggml-base.bin",
        // then trimmed "ggml-base.bin".
        const QByteArray name = trimmed.mid(trimmed.indexOf(' ') + 1).trimmed();
        if (QString::fromUtf8(name) != fileName)
            text += trimmed + '\n';
    }
    text += sha256Hex + "  " + fileName.toUtf8() + '\n';
    QDir().mkpath(paths::directoryOf(m_file));
    return filesystem::writeFileAtomically(m_file, text, error);
}

ChecksumSource checksumSource(const ChecksumTable& published, const KeptChecksums& kept,
                              const QString& fileName) {
    if (published.find(fileName))
        return ChecksumSource::Published;
    return kept.find(fileName).isEmpty() ? ChecksumSource::None : ChecksumSource::Kept;
}
