#include "core/settings/inifile.h"

namespace {

const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray kCrLf = QByteArrayLiteral("\r\n");

enum class LineKind { Blank, Comment, Section, Entry, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QByteArray name;  // the section name or the key, trimmed
    QByteArray value; // the value of an entry, trimmed but still quoted
};

// Other editors put blanks around names, "=" and values; none of them is part of the data.
ParsedLine parseLine(const QByteArray& text) {
    const QByteArray line = text.trimmed();
    if (line.isEmpty())
        return {LineKind::Blank, {}, {}};
    if (line.startsWith(';') || line.startsWith('#'))
        return {LineKind::Comment, {}, {}};
    if (line.startsWith('[')) {
        const qsizetype close = line.indexOf(']');
        if (close < 0)
            return {};
        return {LineKind::Section, line.mid(1, close - 1).trimmed(), {}};
    }
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0)
        return {};
    return {LineKind::Entry, line.left(equals).trimmed(), line.mid(equals + 1).trimmed()};
}

// A name that is not UTF-8 matches nothing, so such lines are only ever passed through.
bool sameName(const QByteArray& bytes, const QString& name) {
    return bytes.isValidUtf8() && QString::fromUtf8(bytes).compare(name, Qt::CaseInsensitive) == 0;
}

bool isQuoted(const QByteArray& value) {
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
           value.back() == value.front();
}

// Quotes exactly the values that would not read back as written: those with blanks at
// either end, which reading trims, and those that look quoted already, which reading strips.
QByteArray encodedValue(const QString& value) {
    const QByteArray bytes = value.toUtf8();
    if (bytes.trimmed().size() != bytes.size() || isQuoted(bytes))
        return '"' + bytes + '"';
    return bytes;
}

} // namespace

IniFile::IniFile(const QByteArray& bytes) {
    qsizetype position = 0;
    if (bytes.startsWith(kByteOrderMark)) {
        m_byteOrderMark = true;
        position = kByteOrderMark.size();
    }
    const qsizetype size = bytes.size();
    while (position < size) {
        qsizetype stop = position;
        while (stop < size && bytes.at(stop) != '\n' && bytes.at(stop) != '\r')
            ++stop;
        Line line{bytes.mid(position, stop - position), {}};
        if (stop < size) {
            const bool pair =
                bytes.at(stop) == '\r' && stop + 1 < size && bytes.at(stop + 1) == '\n';
            line.end = bytes.mid(stop, pair ? 2 : 1);
            stop += line.end.size();
        }
        m_lines.append(line);
        position = stop;
    }
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
    const qsizetype header = sectionLine(section);
    const qsizetype entry = header < 0 ? -1 : entryLine(header, key);
    if (entry < 0)
        return std::nullopt;
    QByteArray bytes = parseLine(m_lines.at(entry).text).value;
    if (!bytes.isValidUtf8())
        return std::nullopt;
    if (isQuoted(bytes))
        bytes = bytes.mid(1, bytes.size() - 2);
    // Present but empty is the empty text, never a null string that could pass for absent.
    if (bytes.isEmpty())
        return QStringLiteral("");
    return QString::fromUtf8(bytes);
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    const QByteArray encoded = encodedValue(value);
    const qsizetype header = sectionLine(section);
    if (header < 0) {
        insertLine(m_lines.size(), '[' + section.toUtf8() + ']');
        insertLine(m_lines.size(), key.toUtf8() + '=' + encoded);
        return;
    }
    const qsizetype entry = entryLine(header, key);
    if (entry < 0) {
        insertLine(appendPoint(header), key.toUtf8() + '=' + encoded);
        return;
    }
    // The key keeps the spelling it has in the file; only the value changes.
    Line& line = m_lines[entry];
    line.text = parseLine(line.text).name + '=' + encoded;
    if (line.end.isEmpty())
        line.end = kCrLf;
}

QByteArray IniFile::toBytes() const {
    QByteArray bytes;
    if (m_byteOrderMark)
        bytes += kByteOrderMark;
    for (const Line& line : m_lines)
        bytes += line.text + line.end;
    return bytes;
}

qsizetype IniFile::sectionLine(const QString& section) const {
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const ParsedLine line = parseLine(m_lines.at(i).text);
        if (line.kind == LineKind::Section && sameName(line.name, section))
            return i;
    }
    return -1;
}

qsizetype IniFile::entryLine(qsizetype sectionLine, const QString& key) const {
    for (qsizetype i = sectionLine + 1; i < m_lines.size(); ++i) {
        const ParsedLine line = parseLine(m_lines.at(i).text);
        if (line.kind == LineKind::Section)
            break;
        if (line.kind == LineKind::Entry && sameName(line.name, key))
            return i;
    }
    return -1;
}

// New keys go after the section's last entry, so that blank lines and comments written
// ahead of the next section stay with it.
qsizetype IniFile::appendPoint(qsizetype sectionLine) const {
    qsizetype last = sectionLine;
    for (qsizetype i = sectionLine + 1; i < m_lines.size(); ++i) {
        const LineKind kind = parseLine(m_lines.at(i).text).kind;
        if (kind == LineKind::Section)
            break;
        if (kind == LineKind::Entry || kind == LineKind::Other)
            last = i;
    }
    return last + 1;
}

void IniFile::insertLine(qsizetype index, const QByteArray& text) {
    if (index > 0 && m_lines.at(index - 1).end.isEmpty())
        m_lines[index - 1].end = kCrLf;
    m_lines.insert(index, Line{text, kCrLf});
}
