#pragma once

#include "core/settings/inistore.h"

#include <QString>

#include <optional>

// The settings keys, each with its type and the default a read falls back to when the file
// does not hold it (or holds what that type cannot read). Every read and write goes through
// the typed accessors below, so a key's type and default are stated here alone.
struct TextSetting {
    const char* name;
    const char* defaultValue;
    QString key() const { return QLatin1String(name); }
};
// Stored as "1" and "0"; any whole number other than 0 reads as true.
struct FlagSetting {
    const char* name;
    bool defaultValue;
    QString key() const { return QLatin1String(name); }
};
// A whole number of at least 0.
struct CountSetting {
    const char* name;
    int defaultValue;
    QString key() const { return QLatin1String(name); }
};

// Every key of the [user settings] section. Choices are stored by the captions of their
// radios.
namespace settingskeys {
inline constexpr TextSetting kLanguage{"language", "Italian"};
inline constexpr TextSetting kModelType{"model type", "Base"};
// Absent, the catalogue takes the base model's file (see buildModelCatalogue).
inline constexpr TextSetting kCustomModelFile{"custom model file", ""};
inline constexpr TextSetting kCustomModelDirectory{"custom model directory", ""};
inline constexpr TextSetting kMediaFileDirectory{"media file directory", ""};
inline constexpr FlagSetting kSrtOutput{"srt output", true};
inline constexpr FlagSetting kVttOutput{"vtt output", true};
inline constexpr FlagSetting kTxtOutput{"txt output", true};
// The recognizer options of the settings window.
inline constexpr CountSetting kThreads{"threads", 0};
inline constexpr FlagSetting kVoiceActivityDetection{"voice activity detection", false};
inline constexpr FlagSetting kAvoidRepetition{"avoid repetition", false};
inline constexpr FlagSetting kSplitLongRecordings{"split long recordings", false};
inline constexpr FlagSetting kGreedyDecoding{"greedy decoding", false};
// Read only to carry a limit set before the subtitle rules over into their line length.
inline constexpr CountSetting kMaxLineLength{"max line length", 0};
inline constexpr FlagSetting kJsonOutput{"json output", false};
inline constexpr FlagSetting kCsvOutput{"csv output", false};
inline constexpr FlagSetting kLrcOutput{"lrc output", false};
inline constexpr FlagSetting kDocxOutput{"docx output", false};
inline constexpr FlagSetting kOdtOutput{"odt output", false};
inline constexpr FlagSetting kPdfOutput{"pdf output", false};
inline constexpr FlagSetting kHtmlOutput{"html output", false};
inline constexpr FlagSetting kDocumentTimes{"document times", true};
inline constexpr FlagSetting kDocumentSpeakers{"document speakers", true};
inline constexpr TextSetting kOutputDirectory{"output directory", ""};
inline constexpr FlagSetting kOpenFolderWhenDone{"open folder when done", false};
inline constexpr FlagSetting kAssOutput{"ass output", false};
inline constexpr FlagSetting kKaraokeOutput{"karaoke output", false};
// The subtitle rules; times in milliseconds.
inline constexpr FlagSetting kSubtitleRules{"subtitle rules", true};
inline constexpr CountSetting kLineCharacters{"subtitle line characters", 42};
inline constexpr CountSetting kSubtitleLines{"subtitle lines", 2};
inline constexpr CountSetting kCharactersPerSecond{"subtitle characters per second", 20};
inline constexpr CountSetting kMinimumDuration{"subtitle minimum duration", 1000};
inline constexpr CountSetting kMaximumDuration{"subtitle maximum duration", 7000};
inline constexpr CountSetting kMinimumGap{"subtitle minimum gap", 80};
inline constexpr FlagSetting kPreciseWordTiming{"precise word timing", false};
inline constexpr TextSetting kVocabulary{"vocabulary", ""};
// What the "Speaker diarization" box tells apart: "stereo channels" (the recognizer's own, one
// speaker per channel) or "find speakers" (the voices the speaker finder hears); and how many
// voices there are, 0: the finder decides.
inline constexpr TextSetting kSpeakerKind{"speaker kind", "stereo channels"};
inline constexpr CountSetting kSpeakerCount{"speaker count", 0};
// Where the recognizer runs: the chosen device's name (empty: the processor; absent: never
// chosen), the graphics card a job has succeeded on, the device jobs failed in a row.
inline constexpr TextSetting kDevice{"device", ""};
inline constexpr TextSetting kProvenDevice{"proven device", ""};
inline constexpr CountSetting kDeviceFailures{"device failures", 0};
// The recording window's "transcribe when the recording stops", kept from one start to the next.
inline constexpr FlagSetting kTranscribeRecording{"transcribe when the recording stops", false};
} // namespace settingskeys

QString readSetting(const IniStore& store, const TextSetting& setting);
bool readSetting(const IniStore& store, const FlagSetting& setting);
int readSetting(const IniStore& store, const CountSetting& setting);
// None when the file does not hold the key, which some keys tell from an empty value.
std::optional<QString> readStoredSetting(const IniStore& store, const TextSetting& setting);

// A key and its value as the file holds it, for IniStore::writeValues.
IniStore::Value settingValue(const TextSetting& setting, const QString& value);
IniStore::Value settingValue(const FlagSetting& setting, bool value);
IniStore::Value settingValue(const CountSetting& setting, int value);
// Staged until IniStore::save() (the folders of the dialogs).
void stageSetting(IniStore& store, const TextSetting& setting, const QString& value);
