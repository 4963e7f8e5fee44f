#pragma once

#include "core/settings/inistore.h"

#include <QString>

// One settings key with the default a read falls back to when the file does not hold it.
struct SettingKey {
    const char* name;
    const char* defaultValue;

    QString key() const { return QLatin1String(name); }
    QString defaultText() const { return QLatin1String(defaultValue); }
    bool defaultFlag() const { return defaultText() != QLatin1String("0"); }
};

// Every key of the [user settings] section. Choices are stored by the captions of their
// radios, flags as "1" and "0".
namespace settingskeys {
inline constexpr SettingKey kLanguage{"language", "Italian"};
inline constexpr SettingKey kModelType{"model type", "Base"};
// At start-up the catalogue reads it with its own default, the base model's file.
inline constexpr SettingKey kCustomModelFile{"custom model file", ""};
inline constexpr SettingKey kCustomModelDirectory{"custom model directory", ""};
inline constexpr SettingKey kMediaFileDirectory{"media file directory", ""};
inline constexpr SettingKey kSrtOutput{"srt output", "1"};
inline constexpr SettingKey kVttOutput{"vtt output", "1"};
inline constexpr SettingKey kTxtOutput{"txt output", "1"};
// The recognizer options of the settings window.
inline constexpr SettingKey kThreads{"threads", "0"};
inline constexpr SettingKey kVoiceActivityDetection{"voice activity detection", "0"};
inline constexpr SettingKey kAvoidRepetition{"avoid repetition", "0"};
inline constexpr SettingKey kMaxLineLength{"max line length", "0"};
inline constexpr SettingKey kJsonOutput{"json output", "0"};
inline constexpr SettingKey kCsvOutput{"csv output", "0"};
inline constexpr SettingKey kLrcOutput{"lrc output", "0"};
inline constexpr SettingKey kDocxOutput{"docx output", "0"};
inline constexpr SettingKey kOdtOutput{"odt output", "0"};
inline constexpr SettingKey kPdfOutput{"pdf output", "0"};
inline constexpr SettingKey kHtmlOutput{"html output", "0"};
inline constexpr SettingKey kDocumentTimes{"document times", "1"};
inline constexpr SettingKey kDocumentSpeakers{"document speakers", "1"};
inline constexpr SettingKey kOutputDirectory{"output directory", ""};
inline constexpr SettingKey kOpenFolderWhenDone{"open folder when done", "0"};
// Where the recognizer runs.
inline constexpr SettingKey kDevice{"device", ""};
inline constexpr SettingKey kProvenDevice{"proven device", ""};
inline constexpr SettingKey kDeviceFailures{"device failures", "0"};
} // namespace settingskeys

inline QString readSetting(const IniStore& store, const SettingKey& setting) {
    return store.readString(setting.key(), setting.defaultText());
}
inline bool readFlag(const IniStore& store, const SettingKey& setting) {
    return store.readBoolean(setting.key(), setting.defaultFlag());
}
