#include "core/settings/settingvalues.h"

#include "core/settings/inistore.h"
#include "core/settings/settingskeys.h"

#include <QDir>
#include <QFileInfo>

namespace settingvalues {

namespace {

using namespace settingskeys;

// The value the file holds; null when it holds none.
template <typename Setting> QString stored(const IniStore& store, const Setting& key) {
    return store.readString(key.key(), QString());
}

template <typename Setting> QString shown(const Setting& key, const QString& value) {
    return QStringLiteral("\"%1=%2\"").arg(key.key(), value);
}

QString onOff(bool value) {
    return value ? QStringLiteral("on") : QStringLiteral("off");
}

void checkFlags(const IniStore& store, QStringList& lines) {
    for (const FlagSetting* key :
         {&kTxtOutput, &kSrtOutput, &kVttOutput, &kVoiceActivityDetection, &kAvoidRepetition,
          &kJsonOutput, &kCsvOutput, &kLrcOutput, &kDocxOutput, &kOdtOutput, &kPdfOutput,
          &kHtmlOutput, &kDocumentTimes, &kDocumentSpeakers, &kOpenFolderWhenDone, &kAssOutput,
          &kKaraokeOutput, &kSubtitleRules, &kPreciseWordTiming}) {
        const QString value = stored(store, *key);
        if (value.isNull() || IniStore::flagValue(value))
            continue;
        lines << QStringLiteral("The setting %1 is neither 1 nor 0 (true or false, yes or no): "
                                "it counts as %2.")
                     .arg(shown(*key, value), onOff(key->defaultValue));
    }
}

void checkThreads(const IniStore& store, int processors, QStringList& lines) {
    const QString value = stored(store, kThreads);
    if (value.isNull())
        return;
    bool ok = false;
    const qlonglong number = value.trimmed().toLongLong(&ok);
    if (!ok) {
        lines << QStringLiteral("The setting %1 is no number of threads: Automatic is used.")
                     .arg(shown(kThreads, value));
        return;
    }
    if (number == 0)
        return;
    const int used =
        clampedThreads(int(qBound(qlonglong(-1), number, qlonglong(1) << 20)), processors);
    if (used != number)
        lines << QStringLiteral("The setting %1 is outside 1 to %2, the processors this program "
                                "may use: %3 %4 used.")
                     .arg(shown(kThreads, value))
                     .arg(processors)
                     .arg(used)
                     .arg(used == 1 ? QStringLiteral("is") : QStringLiteral("are"));
}

void checkLineLength(const IniStore& store, QStringList& lines) {
    const QString value = stored(store, kMaxLineLength);
    if (value.isNull())
        return;
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    if (!ok || number < 0)
        lines << QStringLiteral("The setting %1 is no number of characters: the subtitle "
                                "rules' line length is used.")
                     .arg(shown(kMaxLineLength, value));
}

void checkOutputFolder(const IniStore& store, QStringList& lines) {
    const QString value = stored(store, kOutputDirectory);
    if (value.isEmpty())
        return;
    const QFileInfo folder(value);
    if (folder.isRelative())
        lines << QStringLiteral("The setting %1 is no full path of a folder: the transcripts go "
                                "next to the media files.")
                     .arg(shown(kOutputDirectory, value));
    else if (folder.exists() && !folder.isDir())
        lines << QStringLiteral("The output folder %1 chosen in Settings is not a folder but a "
                                "file: choose a folder in \"Settings\u2026\".")
                     .arg(QDir::toNativeSeparators(value));
}

} // namespace

int clampedThreads(int setting, int processors) {
    if (setting == 0)
        return 0;
    return qBound(1, setting, qMax(1, processors));
}

int storedThreads(const IniStore& store) {
    bool ok = false;
    const qlonglong number = stored(store, kThreads).trimmed().toLongLong(&ok);
    if (!ok)
        return 0;
    return int(qBound(qlonglong(0), number < 0 ? qlonglong(1) : number, qlonglong(1) << 20));
}

QStringList warnings(const IniStore& store, int processors) {
    QStringList lines;
    checkFlags(store, lines);
    checkThreads(store, processors, lines);
    checkLineLength(store, lines);
    checkOutputFolder(store, lines);
    return lines;
}

} // namespace settingvalues
