#include "core/settings/inistore.h"

#include "core/settings/inifile.h"
#include "platform/filesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

// Far beyond any settings file; a larger file is left alone rather than read into memory
// at every operation.
constexpr qint64 kLargestFile = 16 * 1024 * 1024;

enum class Contents { Absent, Read, Unreadable };

Contents readFile(const QString& path, QByteArray* bytes) {
    if (path.isEmpty())
        return Contents::Unreadable;
    const QFileInfo info(path);
    if (!info.exists())
        return Contents::Absent;
    if (!info.isFile() || info.size() > kLargestFile)
        return Contents::Unreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Contents::Unreadable;
    *bytes = file.read(kLargestFile + 1);
    if (file.error() != QFileDevice::NoError || bytes->size() > kLargestFile)
        return Contents::Unreadable;
    return Contents::Read;
}

// Through the program's one save helper: a crash or a full disk leaves the old file whole.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("the folder %1 cannot be created").arg(folder);
        return false;
    }
    return filesystem::writeFileAtomically(path, bytes, error);
}

std::optional<QString> storedText(const QString& path, const QString& section, const QString& key) {
    QByteArray bytes;
    if (readFile(path, &bytes) != Contents::Read)
        return std::nullopt;
    return IniFile(bytes).value(section, key);
}

// A key that reading would trim, split or take for a comment or a section could not be
// found again.
bool isStorableKey(const QString& key) {
    return !key.isEmpty() && key.trimmed() == key && !key.contains(QLatin1Char('=')) &&
           !key.contains(QLatin1Char('\r')) && !key.contains(QLatin1Char('\n')) &&
           !key.startsWith(QLatin1Char('[')) && !key.startsWith(QLatin1Char(';')) &&
           !key.startsWith(QLatin1Char('#'));
}

// Optional sign, then decimal digits only: 0 or 1 in any spelling ("000", "+1", "-0"); none
// for any other number or text.
std::optional<bool> zeroOrOne(const QString& number) {
    const bool hasSign = number.startsWith(QLatin1Char('+')) || number.startsWith(QLatin1Char('-'));
    qsizetype i = hasSign ? 1 : 0;
    if (i == number.size())
        return std::nullopt;
    int ones = 0;
    bool other = false;
    for (; i < number.size(); ++i) {
        const char16_t c = number.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        ones += c == u'1';
        other = other || (c != u'0' && c != u'1');
    }
    // Only the last digit may be a 1, and never after a minus.
    if (other || ones > 1 ||
        (ones == 1 && (!number.endsWith(QLatin1Char('1')) || number.startsWith(QLatin1Char('-')))))
        return std::nullopt;
    return ones == 1;
}

} // namespace

std::optional<bool> IniStore::flagValue(const QString& text) {
    const QString value = text.trimmed();
    for (const char* word : {"true", "yes"})
        if (value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    for (const char* word : {"false", "no"})
        if (value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return false;
    return zeroOrOne(value);
}

QString IniStore::readString(const QString& key, const QString& defaultValue) const {
    return storedText(m_iniFileName, m_iniSection, key).value_or(defaultValue);
}

bool IniStore::writeString(const QString& key, const QString& value) {
    QStringList skipped;
    return writeValues({{key, value}}, &skipped) && skipped.isEmpty();
}

bool IniStore::writeValues(const Values& values, QStringList* skippedKeys) {
    m_lastWriteError.clear();
    QByteArray old;
    const Contents contents = readFile(m_iniFileName, &old);
    // Rewriting a file that could not be read would lose it.
    if (contents == Contents::Unreadable) {
        m_lastWriteError = QStringLiteral("the file cannot be read");
        return false;
    }
    IniFile file(old);
    bool anyStored = false;
    for (const auto& [key, value] : values) {
        // A line break cannot be kept in a line: refused rather than silently changed.
        if (!isStorableKey(key) || value.contains(QLatin1Char('\r')) ||
            value.contains(QLatin1Char('\n'))) {
            if (skippedKeys)
                skippedKeys->append(key);
            continue;
        }
        file.setValue(m_iniSection, key, value);
        anyStored = true;
    }
    if (!anyStored)
        return true;
    const QByteArray bytes = file.toBytes();
    if (contents == Contents::Read && bytes == old)
        return true;
    return writeFile(m_iniFileName, bytes, &m_lastWriteError);
}

QString IniStore::flagText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

bool IniStore::readBoolean(const QString& key, bool defaultValue) const {
    const std::optional<QString> text = storedText(m_iniFileName, m_iniSection, key);
    if (!text)
        return defaultValue;
    return flagValue(*text).value_or(defaultValue);
}

bool IniStore::writeBoolean(const QString& key, bool value) {
    return writeString(key, flagText(value));
}

void IniStore::setStoredValue(const QString& name, const QString& value) {
    for (auto& entry : m_storedValues) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    m_storedValues.append({name, value});
}

QString IniStore::storedValue(const QString& name) const {
    for (const auto& entry : m_storedValues)
        if (entry.first == name)
            return entry.second;
    return QString();
}

bool IniStore::save() {
    QStringList skipped;
    return writeValues(m_storedValues, &skipped) && skipped.isEmpty();
}
