#include "core/recognizeroptions.h"

#include "core/inistore.h"
#include "core/quoting.h"
#include "core/settingskeys.h"
#include "platform/paths.h"

namespace {

struct FlagKey {
    const char* key;
    bool RecognizerOptions::*member;
};

struct NumberKey {
    const char* key;
    int RecognizerOptions::*member;
};

// The settings keys, in the order a new file gets them.
constexpr NumberKey kThreads = {settingskeys::kThreads.name, &RecognizerOptions::threads};
constexpr FlagKey kVoiceActivityDetection = {settingskeys::kVoiceActivityDetection.name,
                                             &RecognizerOptions::voiceActivityDetection};
constexpr FlagKey kAvoidRepetition = {settingskeys::kAvoidRepetition.name,
                                      &RecognizerOptions::avoidRepetition};
constexpr NumberKey kMaxLineLength = {settingskeys::kMaxLineLength.name,
                                      &RecognizerOptions::maxLineLength};
constexpr FlagKey kFormats[] = {
    {settingskeys::kJsonOutput.name, &RecognizerOptions::json},
    {settingskeys::kCsvOutput.name, &RecognizerOptions::csv},
    {settingskeys::kLrcOutput.name, &RecognizerOptions::lrc},
};
constexpr const char* kOutputDirectory = settingskeys::kOutputDirectory.name;
constexpr FlagKey kOpenFolderWhenDone = {settingskeys::kOpenFolderWhenDone.name,
                                         &RecognizerOptions::openFolderWhenDone};

// A count that is not a whole number of at least 0 gives the default.
int readNumber(const IniStore& store, const NumberKey& key, int defaultValue) {
    bool ok = false;
    const int value = store.readString(QLatin1String(key.key), QString()).trimmed().toInt(&ok);
    return ok && value >= 0 ? value : defaultValue;
}

} // namespace

bool RecognizerOptions::operator==(const RecognizerOptions& other) const {
    return threads == other.threads && voiceActivityDetection == other.voiceActivityDetection &&
           avoidRepetition == other.avoidRepetition && maxLineLength == other.maxLineLength &&
           json == other.json && csv == other.csv && lrc == other.lrc &&
           outputDirectory == other.outputDirectory &&
           openFolderWhenDone == other.openFolderWhenDone;
}

namespace recognizeroptions {

QString vadModelFileName() {
    return QStringLiteral("ggml-silero-v6.2.0.bin");
}

QString vadModelPath(const QString& modelsDir) {
    return paths::join(modelsDir, vadModelFileName());
}

ArgumentParts argumentParts(const RecognizerOptions& options, const QString& modelsDir) {
    ArgumentParts parts;
    const auto add = [&parts](const QStringList& arguments, const QString& piece) {
        parts.list << arguments;
        parts.text += piece;
    };
    if (options.voiceActivityDetection) {
        const QString model = vadModelPath(modelsDir);
        add({QStringLiteral("--vad"), QStringLiteral("--vad-model"), model},
            QStringLiteral(" --vad --vad-model ") + quoted(model));
    }
    // The remedy whisper.cpp's authors give for a model that repeats itself on silence and
    // long audio: no carried context, a stricter fallback threshold, no non-speech tokens.
    if (options.avoidRepetition)
        add({QStringLiteral("--max-context"), QStringLiteral("0"),
             QStringLiteral("--entropy-thold"), QStringLiteral("2.8"),
             QStringLiteral("--suppress-nst")},
            QStringLiteral(" --max-context 0 --entropy-thold 2.8 --suppress-nst"));
    if (options.maxLineLength > 0) {
        const QString length = QString::number(options.maxLineLength);
        add({QStringLiteral("-ml"), length, QStringLiteral("-sow")},
            QStringLiteral(" -ml ") + length + QStringLiteral(" -sow"));
    }
    if (options.json)
        add({QStringLiteral("-oj")}, QStringLiteral(" -oj"));
    if (options.csv)
        add({QStringLiteral("-ocsv")}, QStringLiteral(" -ocsv"));
    if (options.lrc)
        add({QStringLiteral("-olrc")}, QStringLiteral(" -olrc"));
    return parts;
}

RecognizerOptions read(const IniStore& store) {
    const RecognizerOptions defaults;
    RecognizerOptions options;
    options.threads = readNumber(store, kThreads, defaults.threads);
    options.maxLineLength = readNumber(store, kMaxLineLength, defaults.maxLineLength);
    for (const FlagKey& flag : {kVoiceActivityDetection, kAvoidRepetition, kFormats[0], kFormats[1],
                                kFormats[2], kOpenFolderWhenDone})
        options.*flag.member = store.readBoolean(QLatin1String(flag.key), defaults.*flag.member);
    options.outputDirectory = store.readString(QLatin1String(kOutputDirectory), QString());
    return options;
}

bool write(IniStore& store, const RecognizerOptions& options) {
    const RecognizerOptions stored = read(store);
    // Only what changed, in one write of the whole file.
    IniStore::Values values;
    const auto addNumber = [&](const NumberKey& key) {
        if (options.*key.member != stored.*key.member)
            values.append({QLatin1String(key.key), QString::number(options.*key.member)});
    };
    const auto addFlag = [&](const FlagKey& flag) {
        if (options.*flag.member != stored.*flag.member)
            values.append({QLatin1String(flag.key), IniStore::flagText(options.*flag.member)});
    };
    addNumber(kThreads);
    addFlag(kVoiceActivityDetection);
    addFlag(kAvoidRepetition);
    addNumber(kMaxLineLength);
    for (const FlagKey& flag : kFormats)
        addFlag(flag);
    if (options.outputDirectory != stored.outputDirectory)
        values.append({QLatin1String(kOutputDirectory), options.outputDirectory});
    addFlag(kOpenFolderWhenDone);
    QStringList skipped;
    return store.writeValues(values, &skipped) && skipped.isEmpty();
}

} // namespace recognizeroptions
