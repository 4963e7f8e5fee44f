#include "documents/documentwriters.h"

namespace {

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

} // namespace

namespace documentwriters {

QByteArray html(const DocumentContent& content) {
    QString page = QStringLiteral("<!DOCTYPE html>\n<html");
    if (!content.language.isEmpty())
        page += QStringLiteral(" lang=\"%1\"").arg(escaped(content.language));
    page += QStringLiteral(">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n")
                .arg(escaped(content.title));
    // Fonts with Cyrillic, Chinese and Japanese letters, wherever the reader has them.
    page += QStringLiteral(
        "<style>\nbody { font-family: \"Noto Sans\", \"DejaVu Sans\", \"Noto Sans CJK JP\", "
        "\"Droid Sans Fallback\", sans-serif; max-width: 48em; margin: 2em auto; "
        "line-height: 1.5; }\n.time { color: #666; }\n.speaker { font-weight: bold; }\n"
        "</style>\n</head>\n<body>\n");
    page += QStringLiteral("<h1>%1</h1>\n").arg(escaped(content.title));
    for (const DocumentParagraph& paragraph : content.paragraphs) {
        page += QStringLiteral("<p>");
        if (content.options.withTimes && paragraph.startMs >= 0)
            page += QStringLiteral("<span class=\"time\">[%1]</span> ")
                        .arg(documentcontent::timeText(paragraph.startMs));
        if (!paragraph.speaker.isEmpty())
            page += QStringLiteral("<span class=\"speaker\">%1:</span> ")
                        .arg(escaped(paragraph.speaker));
        page += escaped(paragraph.text) + QStringLiteral("</p>\n");
    }
    page += QStringLiteral("</body>\n</html>\n");
    return page.toUtf8();
}

} // namespace documentwriters
