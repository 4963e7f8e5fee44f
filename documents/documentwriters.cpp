#include "documents/documentwriters.h"

#include "platform/filesystem.h"

namespace documentwriters {

bool save(const QString& path, const QString& extension, const DocumentContent& content,
          QString* error) {
    const QByteArray bytes = write(extension, content, error);
    return !bytes.isEmpty() && filesystem::writeFileAtomically(path, bytes, error);
}

QByteArray write(const QString& extension, const DocumentContent& content, QString* error) {
    if (extension == QLatin1String(".html"))
        return html(content);
    if (extension == QLatin1String(".docx"))
        return docx(content, error);
    if (extension == QLatin1String(".odt"))
        return odt(content, error);
    if (extension == QLatin1String(".pdf"))
        return pdf(content, error);
    if (error)
        *error = QStringLiteral("there is no writer for %1 documents").arg(extension);
    return QByteArray();
}

DocumentMaker maker() {
    return [](const QString& extension, const DocumentContent& content, QString* error) {
        return write(extension, content, error);
    };
}

} // namespace documentwriters
