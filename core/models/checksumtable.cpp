#include "core/models/checksumtable.h"

#include <QFile>

QString ExpectedChecksum::toolName() const {
    return algorithm == QCryptographicHash::Sha256 ? QStringLiteral("sha256sum")
                                                   : QStringLiteral("sha1sum");
}

namespace {

bool isHex(const QByteArray& text) {
    for (const char c : text) {
        const bool digit =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit)
            return false;
    }
    return !text.isEmpty();
}

} // namespace

ChecksumTable ChecksumTable::parse(const QByteArray& text, QString* error) {
    ChecksumTable table;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype blank = line.indexOf(' ');
        const QByteArray hex = line.left(blank);
        QByteArray name = blank < 0 ? QByteArray() : line.mid(blank + 1).trimmed();
        if (name.startsWith('*'))
            name.remove(0, 1);
        const bool known = hex.size() == 40 || hex.size() == 64;
        if (!known || !isHex(hex) || name.isEmpty()) {
            if (error)
                *error = QStringLiteral("line %1 is not \"<40 or 64 hex digits>  <file name>\"")
                             .arg(i + 1);
            return {};
        }
        const auto algorithm =
            hex.size() == 64 ? QCryptographicHash::Sha256 : QCryptographicHash::Sha1;
        table.m_rows.append({QString::fromUtf8(name), {algorithm, hex.toLower()}});
    }
    if (error)
        error->clear();
    return table;
}

std::optional<ExpectedChecksum> ChecksumTable::find(const QString& fileName) const {
    for (const auto& row : m_rows)
        if (row.first == fileName)
            return row.second;
    return std::nullopt;
}

LoadedChecksums loadChecksums() {
    LoadedChecksums loaded;
    loaded.source = qEnvironmentVariable("VARUNDO_MODEL_CHECKSUMS");
    QFile file(loaded.source.isEmpty() ? QStringLiteral(":/models/modelchecksums.txt")
                                       : loaded.source);
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.error = file.errorString();
        return loaded;
    }
    loaded.table = ChecksumTable::parse(file.readAll(), &loaded.error);
    return loaded;
}
