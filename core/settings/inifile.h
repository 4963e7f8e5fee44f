#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The bytes of an INI file as a list of lines, each with its own line end. Lookups decode
// only the lines they look at; every line that is not rewritten goes back out exactly as it
// came in, so comments, other sections and bytes that are not UTF-8 survive a rewrite.
class IniFile final {
public:
    explicit IniFile(const QByteArray& bytes);

    // The unquoted value of the first entry of the key in the first section of that name,
    // both matched without regard to case; nothing when there is no such entry or its value
    // is not UTF-8.
    std::optional<QString> value(const QString& section, const QString& key) const;

    // Replaces the value of that entry, keeping its key text and line end; otherwise appends
    // "key=value" after the last entry of the section, or the section itself at the end.
    // The value must hold no line break.
    void setValue(const QString& section, const QString& key, const QString& value);

    QByteArray toBytes() const;

private:
    struct Line {
        QByteArray text; // without its line end
        QByteArray end;  // "\r\n", "\n", "\r", or empty for a last line without one
    };

    qsizetype sectionLine(const QString& section) const;
    qsizetype entryLine(qsizetype sectionLine, const QString& key) const;
    qsizetype appendPoint(qsizetype sectionLine) const;
    void insertLine(qsizetype index, const QByteArray& text);

    bool m_byteOrderMark = false;
    QList<Line> m_lines;
};
