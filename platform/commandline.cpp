#include "platform/commandline.h"

namespace commandline {

namespace {

const QChar quote = QLatin1Char('"');
const QChar comma = QLatin1Char(',');

bool isBlank(QChar c) {
    return c.unicode() <= 32;
}

int skipBlanks(const QString& text, int i) {
    while (i < text.size() && isBlank(text.at(i)))
        ++i;
    return i;
}

// Reads the quoted item that starts at i; returns the position right after its closing quote.
int readQuoted(const QString& text, int i, QString& item) {
    int j = i + 1;
    while (j < text.size()) {
        if (text.at(j) != quote) {
            ++j;
        } else if (j + 1 < text.size() && text.at(j + 1) == quote) {
            j += 2;
        } else {
            break;
        }
    }
    item = text.mid(i + 1, j - i - 1);
    item.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return j + 1;
}

int readPlain(const QString& text, int i, QString& item) {
    int j = i;
    while (j < text.size() && !isBlank(text.at(j)) && text.at(j) != comma)
        ++j;
    item = text.mid(i, j - i);
    return j;
}

QString quotedIfNeeded(const QString& text) {
    if (text.contains(QLatin1Char(' ')) && !text.contains(quote))
        return quote + text + quote;
    return text;
}

} // namespace

QStringList splitArguments(const QString& text) {
    QStringList items;
    bool first = true;
    int i = 0;
    while (i < text.size()) {
        if (!first && text.at(i) == comma)
            ++i;
        i = skipBlanks(text, i);
        if (i < text.size()) {
            QString item;
            i = text.at(i) == quote ? readQuoted(text, i, item) : readPlain(text, i, item);
            items.append(item);
        } else if (!first) {
            // A separator at the very end still stands for one more, empty, item.
            items.append(QString());
        }
        i = skipBlanks(text, i);
        first = false;
    }
    return items;
}

QString composeCommandLine(const QString& program, const QStringList& arguments) {
    QString line = quotedIfNeeded(program);
    for (const QString& argument : arguments)
        line += QLatin1Char(' ') + quotedIfNeeded(argument);
    return line;
}

} // namespace commandline
