#include "documents/documentwriters.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>

#include <memory>

namespace {

// Fonts with Latin, Cyrillic, Chinese and Japanese letters, in the order they are tried; Qt
// falls back to any font of the system that has a letter none of them has.
QStringList fontFamilies() {
    return {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK JP"),
            QStringLiteral("Droid Sans Fallback")};
}

bool haveGuiApplication(QString* error) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    if (error)
        *error = QStringLiteral("documents are laid out by Qt's GUI module, which has not been "
                                "started");
    return false;
}

std::unique_ptr<QTextDocument> laidOut(const DocumentContent& content) {
    auto document = std::make_unique<QTextDocument>();
    QFont font(fontFamilies().first());
    font.setFamilies(fontFamilies());
    font.setPointSize(11);
    document->setDefaultFont(font);
    document->setMetaInformation(QTextDocument::DocumentTitle, content.title);

    QTextCursor cursor(document.get());
    QTextBlockFormat titleBlock;
    titleBlock.setHeadingLevel(1);
    titleBlock.setBottomMargin(12);
    QTextCharFormat titleChars;
    titleChars.setFontFamilies(fontFamilies());
    titleChars.setFontPointSize(18);
    titleChars.setFontWeight(QFont::Bold);
    cursor.setBlockFormat(titleBlock);
    cursor.insertText(content.title, titleChars);

    QTextBlockFormat paragraphBlock;
    paragraphBlock.setBottomMargin(6);
    QTextCharFormat plain;
    plain.setFontFamilies(fontFamilies());
    plain.setFontPointSize(11);
    QTextCharFormat timeChars = plain;
    timeChars.setForeground(QColor(0x66, 0x66, 0x66));
    QTextCharFormat speakerChars = plain;
    speakerChars.setFontWeight(QFont::Bold);
    for (const DocumentParagraph& paragraph : content.paragraphs) {
        cursor.insertBlock(paragraphBlock, plain);
        if (content.options.withTimes && paragraph.startMs >= 0)
            cursor.insertText(QLatin1Char('[') + documentcontent::timeText(paragraph.startMs) +
                                  QStringLiteral("] "),
                              timeChars);
        if (!paragraph.speaker.isEmpty())
            cursor.insertText(paragraph.speaker + QStringLiteral(": "), speakerChars);
        cursor.insertText(paragraph.text, plain);
    }
    return document;
}

} // namespace

namespace documentwriters {

QByteArray odt(const DocumentContent& content, QString* error) {
    if (!haveGuiApplication(error))
        return QByteArray();
    const std::unique_ptr<QTextDocument> document = laidOut(content);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&buffer, "odf");
    if (!writer.write(document.get())) {
        if (error)
            *error = QStringLiteral("the ODT document could not be written");
        return QByteArray();
    }
    return buffer.data();
}

QByteArray pdf(const DocumentContent& content, QString* error) {
    if (!haveGuiApplication(error))
        return QByteArray();
    const std::unique_ptr<QTextDocument> document = laidOut(content);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(content.title);
        writer.setCreator(QStringLiteral(VARUNDO_PRODUCT_NAME));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
        // The fonts go into the file (the glyphs used), so that any reader shows every script.
        document->print(&writer);
    }
    if (buffer.data().isEmpty() && error)
        *error = QStringLiteral("the PDF document could not be written");
    return buffer.data();
}

} // namespace documentwriters
