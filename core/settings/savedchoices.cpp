#include "core/settings/savedchoices.h"

#include "core/models/languages.h"
#include "core/models/modelcatalogue.h"
#include "core/settings/inistore.h"
#include "core/settings/settingskeys.h"

SavedChoices readSavedChoices(const IniStore& settings) {
    using namespace settingskeys;
    SavedChoices choices;
    choices.languageCode = kLanguages[0].code;
    const QString language = readSetting(settings, kLanguage);
    for (const Language& row : kLanguages)
        if (row.caption == language)
            choices.languageCode = row.code;

    choices.modelKey = catalogueEntries().first().key;
    const QString model = readSetting(settings, kModelType);
    for (const CatalogueEntry& entry : catalogueEntries()) {
        if (entry.caption != model)
            continue;
        if (entry.key != customModelKey()) {
            choices.modelKey = entry.key;
        } else if (const QString file = readSetting(settings, kCustomModelFile);
                   isModelFile(file)) {
            choices.modelKey = entry.key;
            choices.customModelFile = file;
        }
    }

    const struct {
        const FlagSetting& key;
        const char* format;
    } formatKeys[] = {{kTxtOutput, "txt"}, {kSrtOutput, "srt"}, {kVttOutput, "vtt"}};
    for (const auto& row : formatKeys)
        if (readSetting(settings, row.key))
            choices.formats << QLatin1String(row.format);
    return choices;
}
