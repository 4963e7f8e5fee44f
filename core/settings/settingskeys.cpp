#include "core/settings/settingskeys.h"

namespace {

// A value no file holds: tells a key that is absent from one that is empty.
const QString kAbsent = QStringLiteral("\x01");

} // namespace

QString readSetting(const IniStore& store, const TextSetting& setting) {
    return store.readString(setting.key(), QLatin1String(setting.defaultValue));
}

bool readSetting(const IniStore& store, const FlagSetting& setting) {
    return store.readBoolean(setting.key(), setting.defaultValue);
}

int readSetting(const IniStore& store, const CountSetting& setting) {
    bool ok = false;
    const int value = store.readString(setting.key(), QString()).trimmed().toInt(&ok);
    return ok && value >= 0 ? value : setting.defaultValue;
}

std::optional<QString> readStoredSetting(const IniStore& store, const TextSetting& setting) {
    const QString value = store.readString(setting.key(), kAbsent);
    if (value == kAbsent)
        return std::nullopt;
    return value;
}

IniStore::Value settingValue(const TextSetting& setting, const QString& value) {
    return {setting.key(), value};
}

IniStore::Value settingValue(const FlagSetting& setting, bool value) {
    return {setting.key(), IniStore::flagText(value)};
}

IniStore::Value settingValue(const CountSetting& setting, int value) {
    return {setting.key(), QString::number(value)};
}

void stageSetting(IniStore& store, const TextSetting& setting, const QString& value) {
    store.setStoredValue(setting.key(), value);
}
