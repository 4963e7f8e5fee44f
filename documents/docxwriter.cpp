#include "documents/documentwriters.h"

#include <QList>
#include <QPair>
#include <QXmlStreamWriter>

#include <zip.h>

namespace {

constexpr auto kWordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

QString wordNamespace() {
    return QLatin1String(kWordNamespace);
}

QByteArray contentTypes() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
           "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
           "<Override PartName=\"/docProps/core.xml\" "
           "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
           "</Types>";
}

QByteArray packageRelationships() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
           "2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
           "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
           "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
           "</Relationships>";
}

QByteArray documentRelationships() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
           "2006/relationships/styles\" Target=\"styles.xml\"/>"
           "</Relationships>";
}

// The fonts the text asks for: one for Latin and Cyrillic letters, one for Chinese and
// Japanese (the word processor substitutes what the reader's system has).
QByteArray styles() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
           "<w:docDefaults><w:rPrDefault><w:rPr>"
           "<w:rFonts w:ascii=\"DejaVu Sans\" w:hAnsi=\"DejaVu Sans\" w:cs=\"DejaVu Sans\" "
           "w:eastAsia=\"Noto Sans CJK JP\"/><w:sz w:val=\"22\"/>"
           "</w:rPr></w:rPrDefault>"
           "<w:pPrDefault><w:pPr><w:spacing w:after=\"120\"/></w:pPr></w:pPrDefault>"
           "</w:docDefaults>"
           "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
           "<w:name w:val=\"Normal\"/></w:style>"
           "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/>"
           "<w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing w:after=\"240\"/></w:pPr>"
           "<w:rPr><w:b/><w:sz w:val=\"36\"/></w:rPr></w:style>"
           "</w:styles>";
}

QByteArray coreProperties(const QString& title) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/"
                                      "core-properties"),
                       QStringLiteral("cp"));
    xml.writeNamespace(QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("dc"));
    xml.writeStartElement(
        QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties"),
        QStringLiteral("coreProperties"));
    xml.writeTextElement(QStringLiteral("http://purl.org/dc/elements/1.1/"),
                         QStringLiteral("title"), title);
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

void writeRun(QXmlStreamWriter& xml, const QString& text, bool bold, bool grey) {
    const QString w = wordNamespace();
    xml.writeStartElement(w, QStringLiteral("r"));
    if (bold || grey) {
        xml.writeStartElement(w, QStringLiteral("rPr"));
        if (bold)
            xml.writeEmptyElement(w, QStringLiteral("b"));
        if (grey) {
            xml.writeEmptyElement(w, QStringLiteral("color"));
            xml.writeAttribute(w, QStringLiteral("val"), QStringLiteral("666666"));
        }
        xml.writeEndElement();
    }
    xml.writeStartElement(w, QStringLiteral("t"));
    xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    xml.writeCharacters(text);
    xml.writeEndElement();
    xml.writeEndElement();
}

QByteArray documentXml(const DocumentContent& content) {
    const QString w = wordNamespace();
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeNamespace(w, QStringLiteral("w"));
    xml.writeStartElement(w, QStringLiteral("document"));
    xml.writeStartElement(w, QStringLiteral("body"));

    xml.writeStartElement(w, QStringLiteral("p"));
    xml.writeStartElement(w, QStringLiteral("pPr"));
    xml.writeEmptyElement(w, QStringLiteral("pStyle"));
    xml.writeAttribute(w, QStringLiteral("val"), QStringLiteral("Title"));
    xml.writeEndElement();
    writeRun(xml, content.title, false, false);
    xml.writeEndElement();

    for (const DocumentParagraph& paragraph : content.paragraphs) {
        xml.writeStartElement(w, QStringLiteral("p"));
        if (content.options.withTimes && paragraph.startMs >= 0)
            writeRun(xml,
                     QLatin1Char('[') + documentcontent::timeText(paragraph.startMs) +
                         QStringLiteral("] "),
                     false, true);
        if (!paragraph.speaker.isEmpty())
            writeRun(xml, paragraph.speaker + QStringLiteral(": "), true, false);
        writeRun(xml, paragraph.text, false, false);
        xml.writeEndElement();
    }
    xml.writeEndElement(); // body
    xml.writeEndElement(); // document
    xml.writeEndDocument();
    return bytes;
}

QString zipErrorText(zip_error_t* error) {
    return QString::fromUtf8(zip_error_strerror(error));
}

// The parts packed into a ZIP archive in memory, in order.
QByteArray zipped(const QList<QPair<const char*, QByteArray>>& parts, QString* error) {
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* archive = zip_source_buffer_create(nullptr, 0, 0, &zipError);
    zip_t* zip = archive ? zip_open_from_source(archive, ZIP_TRUNCATE, &zipError) : nullptr;
    if (!zip) {
        if (error)
            *error = zipErrorText(&zipError);
        if (archive)
            zip_source_free(archive);
        zip_error_fini(&zipError);
        return QByteArray();
    }
    zip_error_fini(&zipError);
    // The archive's bytes outlive zip_close, which would free them otherwise.
    zip_source_keep(archive);
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        zip_discard(zip);
        zip_source_free(archive);
        return QByteArray();
    };
    for (const auto& [name, bytes] : parts) {
        zip_source_t* part =
            zip_source_buffer(zip, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        if (!part)
            return fail(QString::fromUtf8(zip_strerror(zip)));
        if (zip_file_add(zip, name, part, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(part);
            return fail(QString::fromUtf8(zip_strerror(zip)));
        }
    }
    if (zip_close(zip) < 0) {
        const QString why = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        zip_source_free(archive);
        if (error)
            *error = why;
        return QByteArray();
    }
    QByteArray result;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(archive, &stat) == 0 && zip_source_open(archive) == 0) {
        result.resize(static_cast<qsizetype>(stat.size));
        const zip_int64_t read = zip_source_read(archive, result.data(), stat.size);
        zip_source_close(archive);
        if (read != static_cast<zip_int64_t>(stat.size))
            result.clear();
    }
    zip_source_free(archive);
    if (result.isEmpty() && error)
        *error = QStringLiteral("the DOCX package could not be read back from memory");
    return result;
}

} // namespace

namespace documentwriters {

QByteArray docx(const DocumentContent& content, QString* error) {
    // The buffers must live until the archive is closed.
    const QList<QPair<const char*, QByteArray>> parts = {
        {"[Content_Types].xml", contentTypes()},
        {"_rels/.rels", packageRelationships()},
        {"word/document.xml", documentXml(content)},
        {"word/styles.xml", styles()},
        {"word/_rels/document.xml.rels", documentRelationships()},
        {"docProps/core.xml", coreProperties(content.title)},
    };
    return zipped(parts, error);
}

} // namespace documentwriters
