#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The per-user settings file: one INI section read and written in place, keeping whatever
// else the file holds (other sections, keys, comments, blank lines) byte for byte. Every
// operation opens the file, does its work and releases it; every write is on disk, through
// a temporary file renamed over the old one, before the call returns.
class IniStore final {
public:
    using Value = QPair<QString, QString>;
    using Values = QList<Value>;

    IniStore() = default;

    void setIniFileName(const QString& path) { m_iniFileName = path; }
    QString iniFileName() const { return m_iniFileName; }
    QString iniSection() const { return m_iniSection; }

    // The value, unquoted when it stands in a matching pair of double or single quotes; the
    // default when the key (or the file) is absent; the empty text for an empty value. The
    // section and the key are matched without regard to case.
    QString readString(const QString& key, const QString& defaultValue) const;
    // Stores the value, creating the folder (with its parents), the file and the section as
    // needed. False when the file could not be written; the old file is then unchanged.
    bool writeString(const QString& key, const QString& value);

    // Read by flagValue(); a value that is neither yields the default.
    bool readBoolean(const QString& key, bool defaultValue) const;
    // The one reading of a flag, for every key: 1, true or yes, and 0, false or no, in any
    // letter case with blanks around ("+1", "000" count too); none for anything else.
    static std::optional<bool> flagValue(const QString& text);
    bool writeBoolean(const QString& key, bool value);

    // Stores all the values with one write of the whole file, so that it holds either its old
    // content or the complete new one. A value that cannot be kept in a line (a line break)
    // or a key that could not be found again is skipped alone and named in skippedKeys. False
    // when the file could not be written; the old file is then unchanged.
    bool writeValues(const Values& values, QStringList* skippedKeys = nullptr);
    static QString flagText(bool value);
    // Why the last write failed ("No space left on device"); empty after one that succeeded.
    QString lastWriteError() const { return m_lastWriteError; }

    // Staged values are written only by save(), in the order first staged.
    void setStoredValue(const QString& name, const QString& value);
    QString storedValue(const QString& name) const;
    const Values& storedValues() const { return m_storedValues; }
    // False when a value was skipped or the file could not be written.
    bool save();

private:
    QString m_iniFileName;
    QString m_iniSection = QStringLiteral("user settings");
    Values m_storedValues;
    QString m_lastWriteError;
};
