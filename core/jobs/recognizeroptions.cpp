/*
 * Loads and saves the recognizer settings in the ini store and translates them into command-line
 * arguments and choices for a transcription. The table kOptionKeys binds stored keys to members,
 * and read() and write() both walk it, so that an option is loaded and saved by the same entry.
 * read() then corrects values that cannot be used as stored, and write() compares against that
 * corrected state. applyTo() carries the options on to a job: it takes the arguments from
 * argumentParts() and sets the format, subtitle, output and thread choices beside them.
 */
#include "core/jobs/recognizeroptions.h"

#include "core/jobs/quoting.h"
#include "core/models/dtwpreset.h"
#include "core/pipeline/transcriptionpipeline.h"
#include "core/settings/inistore.h"
#include "core/settings/settingskeys.h"
#include "core/settings/settingvalues.h"
#include "platform/paths.h"

#include <QFileInfo>

namespace {

using namespace settingskeys;
using RO = RecognizerOptions;

// One option and its key: a count, a flag (an option's or a format's) or a text, as the
// member it binds says.
struct OptionKey {
    // Exactly one of count, flagKey and textKey is set, together with the member pointer of its
    // kind; a flagKey has either flag or format beside it. storedForm() and readInto() test count,
    // then flagKey, and take the entry for a text when both are null.
    const CountSetting* count = nullptr;
    int RO::*number = nullptr;
    const FlagSetting* flagKey = nullptr;
    bool RO::*flag = nullptr;
    bool TranscriptFormats::*format = nullptr;
    const TextSetting* textKey = nullptr;
    QString RO::*text = nullptr;

    // Without flag the format pointer is used unchecked, so this may be called only for an entry
    // that has a flagKey.
    bool& flagOf(RO& options) const { return flag ? options.*flag : options.formats.*format; }
    bool flagOf(const RO& options) const { return flag ? options.*flag : options.formats.*format; }
};

// This helper and the three below fill OptionKey by position, so a field added or moved there
// means changing the nulls in all four.
OptionKey countOption(const CountSetting& key, int RO::*member) {
    return {&key, member, nullptr, nullptr, nullptr, nullptr, nullptr};
}
OptionKey flagOption(const FlagSetting& key, bool RO::*member) {
    return {nullptr, nullptr, &key, member, nullptr, nullptr, nullptr};
}
OptionKey formatOption(const FlagSetting& key, bool TranscriptFormats::*member) {
    return {nullptr, nullptr, &key, nullptr, member, nullptr, nullptr};
}
OptionKey textOption(const TextSetting& key, QString RO::*member) {
    return {nullptr, nullptr, nullptr, nullptr, nullptr, &key, member};
}

// In the order a new file gets them.
const OptionKey kOptionKeys[] = {
    countOption(kThreads, &RO::threads),
    flagOption(kVoiceActivityDetection, &RO::voiceActivityDetection),
    flagOption(kAvoidRepetition, &RO::avoidRepetition),
    flagOption(kSplitLongRecordings, &RO::splitLongRecordings),
    flagOption(kGreedyDecoding, &RO::greedyDecoding),
    formatOption(kJsonOutput, &TranscriptFormats::json),
    formatOption(kCsvOutput, &TranscriptFormats::csv),
    formatOption(kLrcOutput, &TranscriptFormats::lrc),
    formatOption(kDocxOutput, &TranscriptFormats::docx),
    formatOption(kOdtOutput, &TranscriptFormats::odt),
    formatOption(kPdfOutput, &TranscriptFormats::pdf),
    formatOption(kHtmlOutput, &TranscriptFormats::html),
    flagOption(kDocumentTimes, &RO::documentTimes),
    flagOption(kDocumentSpeakers, &RO::documentSpeakers),
    textOption(kOutputDirectory, &RO::outputDirectory),
    flagOption(kOpenFolderWhenDone, &RO::openFolderWhenDone),
    formatOption(kAssOutput, &TranscriptFormats::ass),
    formatOption(kKaraokeOutput, &TranscriptFormats::karaoke),
    flagOption(kSubtitleRules, &RO::subtitleRules),
    countOption(kLineCharacters, &RO::lineChars),
    countOption(kSubtitleLines, &RO::subtitleLines),
    countOption(kCharactersPerSecond, &RO::charsPerSecond),
    countOption(kMinimumDuration, &RO::minDurationMs),
    countOption(kMaximumDuration, &RO::maxDurationMs),
    countOption(kMinimumGap, &RO::minGapMs),
    flagOption(kPreciseWordTiming, &RO::preciseWordTiming),
    textOption(kVocabulary, &RO::vocabulary),
    textOption(kSpeakerKind, &RO::speakerKind),
    countOption(kSpeakerCount, &RO::speakerCount),
};

// The key and the value as the file holds them.
IniStore::Value storedForm(const OptionKey& option, const RO& options) {
    if (option.count)
        return settingValue(*option.count, options.*option.number);
    if (option.flagKey)
        return settingValue(*option.flagKey, option.flagOf(options));
    return settingValue(*option.textKey, options.*option.text);
}

void readInto(const OptionKey& option, const IniStore& store, RO& options) {
    if (option.count)
        options.*option.number = readSetting(store, *option.count);
    else if (option.flagKey)
        option.flagOf(options) = readSetting(store, *option.flagKey);
    else
        options.*option.text = readSetting(store, *option.textKey);
}

} // namespace

// Compares what the options amount to rather than each stored value. The subtitle values are
// compared through rules(), so line lengths of 0 and 1 are equal, and the speaker kind through
// findsSpeakers(), so two kinds that are both not the finder's are equal. The table above plays no
// part here: a new option has to be added by hand.
bool RecognizerOptions::operator==(const RecognizerOptions& other) const {
    return threads == other.threads && voiceActivityDetection == other.voiceActivityDetection &&
           avoidRepetition == other.avoidRepetition &&
           splitLongRecordings == other.splitLongRecordings &&
           greedyDecoding == other.greedyDecoding && formats == other.formats &&
           documentTimes == other.documentTimes && documentSpeakers == other.documentSpeakers &&
           outputDirectory == other.outputDirectory &&
           openFolderWhenDone == other.openFolderWhenDone && rules() == other.rules() &&
           preciseWordTiming == other.preciseWordTiming && vocabulary == other.vocabulary &&
           findsSpeakers() == other.findsSpeakers() && speakerCount == other.speakerCount;
}

bool RecognizerOptions::findsSpeakers() const {
    return speakerKind == speakerkinds::findSpeakers();
}

// The corrections are made on the returned copy. The members keep their values, and write() saves
// those and not the corrected ones.
SubtitleRules RecognizerOptions::rules() const {
    SubtitleRules rules;
    rules.enabled = subtitleRules;
    // A limit of 0 would leave no room for a word.
    rules.lineChars = qMax(1, lineChars);
    rules.lines = qMax(1, subtitleLines);
    rules.maxCharsPerSecond = charsPerSecond;
    rules.minDurationMs = minDurationMs;
    // The maximum never falls below the minimum: a minimum of 2000 ms with a maximum of 1000 ms
    // gives 2000 for both.
    rules.maxDurationMs = qMax(minDurationMs, maxDurationMs);
    rules.minGapMs = minGapMs;
    return rules;
}

namespace recognizeroptions {

QString vadModelFileName() {
    return QStringLiteral("ggml-silero-v6.2.0.bin");
}

QString vadModelPath(const QString& modelsDir) {
    return paths::join(modelsDir, vadModelFileName());
}

// Builds each option twice, as a list for the process and as text to be shown, with the model path
// and the vocabulary in quotes; a change to one has to be made to the other. An option that is off
// adds nothing to either.
ArgumentParts argumentParts(const RecognizerOptions& options, const QString& modelsDir,
                            const QString& dtwPreset) {
    ArgumentParts parts;
    // Each text piece brings its own leading space, because it is joined without a separator to
    // whatever text stands before it.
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
    // Measured in bench/decoding: 1.4 to 3.5 times as fast as the default beam search of five.
    if (options.greedyDecoding)
        add({QStringLiteral("-bs"), QStringLiteral("1"), QStringLiteral("-bo"),
             QStringLiteral("1")},
            QStringLiteral(" -bs 1 -bo 1"));
    // The prompt alone holds for the first 30 s window only.
    if (const QString vocabulary = options.vocabulary.trimmed(); !vocabulary.isEmpty())
        add({QStringLiteral("--prompt"), vocabulary, QStringLiteral("--carry-initial-prompt")},
            QStringLiteral(" --prompt ") + quoted(vocabulary) +
                QStringLiteral(" --carry-initial-prompt"));
    // Flash attention, on by default, makes the recognizer drop the warping without a word.
    if (options.preciseWordTiming && !dtwPreset.isEmpty())
        add({QStringLiteral("-dtw"), dtwPreset, QStringLiteral("-nfa")},
            QStringLiteral(" -dtw ") + dtwPreset + QStringLiteral(" -nfa"));
    return parts;
}

// The end is passed on as a duration: from 60000 to 90000 ms gives "-ot 60000 -d 30000". A missing
// start counts as 0 and adds no -ot. An end that is missing or not after the start adds no -d,
// which leaves the range open.
ArgumentParts rangeParts(std::optional<qint64> fromMs, std::optional<qint64> toMs) {
    ArgumentParts parts;
    const qint64 from = fromMs.value_or(0);
    if (from > 0) {
        parts.list << QStringLiteral("-ot") << QString::number(from);
        parts.text += QStringLiteral(" -ot ") + QString::number(from);
    }
    if (toMs && *toMs > from) {
        const QString duration = QString::number(*toMs - from);
        parts.list << QStringLiteral("-d") << duration;
        parts.text += QStringLiteral(" -d ") + duration;
    }
    return parts;
}

void applyTo(TranscriptionChoices& choices, const RecognizerOptions& options,
             const QString& modelsDir, const QString& modelKey) {
    // The settings' formats beside the main window's own three.
    const TranscriptFormats window = choices.formats;
    // Replaces all formats at once, which is why the window's were copied first; its three are put
    // back one by one.
    choices.formats = options.formats;
    choices.formats.srt = window.srt;
    choices.formats.vtt = window.vtt;
    choices.formats.txt = window.txt;
    choices.documentOptions = {options.documentTimes, options.documentSpeakers};
    // An empty preset switches precise timing off in both places that depend on it:
    // argumentParts() leaves out -dtw, and subtitles.dtw becomes false.
    const QString preset = options.preciseWordTiming
                               ? dtwpreset::forModelFile(choices.modelFile, modelKey)
                               : QString();
    choices.subtitles.rules = options.rules();
    // This call and keepJson below read choices.formats, which must therefore be complete by now,
    // the window's three included. keepJson goes by the formats chosen, not by those worked out
    // here for the program.
    choices.subtitles.formats = SubtitleJob::programFormats(choices.formats, options.rules());
    choices.subtitles.dtw = !preset.isEmpty();
    choices.subtitles.keepJson = choices.formats.json;
    const ArgumentParts parts = argumentParts(options, modelsDir, preset);
    // Appended, so arguments and text that the choices already hold stay in front.
    choices.additionalArguments << parts.list;
    choices.additionalText += parts.text;
    choices.outputFolder = options.outputDirectory;
    choices.threads = options.threads;
    choices.splitLongRecordings = options.splitLongRecordings;
    // The same path that argumentParts() puts after --vad-model, or empty when voice activity
    // detection is off.
    choices.vadModelFile = options.voiceActivityDetection ? vadModelPath(modelsDir) : QString();
}

// Loads the whole table first and corrects single members afterwards; a correction made before the
// loop would be overwritten by it.
RecognizerOptions read(const IniStore& store) {
    RecognizerOptions options;
    for (const OptionKey& option : kOptionKeys)
        readInto(option, store, options);
    // Values that cannot be taken as they stand (settingvalues::warnings says so once).
    options.threads = settingvalues::storedThreads(store);
    // A relative folder would depend on the working directory, so it is treated like an empty
    // setting. Qt counts an empty path as relative too, for which clearing changes nothing.
    if (QFileInfo(options.outputDirectory).isRelative())
        options.outputDirectory.clear();
    // Any other kind is the one every file had before the speaker finder.
    if (!options.findsSpeakers())
        options.speakerKind = speakerkinds::stereoChannels();
    // A count that is too low is not raised to the fewest allowed but becomes 0, whereas one that
    // is too high is lowered to the most allowed.
    if (options.speakerCount < speakerkinds::kFewestSpeakers)
        options.speakerCount = 0;
    options.speakerCount = qMin(options.speakerCount, speakerkinds::kMostSpeakers);
    // A line limit set before the rules existed becomes their line length.
    const int oldLimit = readSetting(store, kMaxLineLength);
    // (Whether the line length is in the file at all, which no typed read tells.)
    if (oldLimit > 0 && store.readString(kLineCharacters.key(), QString()).isEmpty())
        options.lineChars = oldLimit;
    return options;
}

bool write(IniStore& store, const RecognizerOptions& options) {
    // Comes with read()'s corrections applied, the old line limit among them. A line length that
    // still equals the old limit is therefore not written, and the old key goes on supplying it.
    const RecognizerOptions stored = read(store);
    // Only what changed, in one write of the whole file.
    IniStore::Values values;
    for (const OptionKey& option : kOptionKeys) {
        // Both sides are compared in the form the file holds, so values that would be written
        // alike count as unchanged.
        const IniStore::Value value = storedForm(option, options);
        if (value != storedForm(option, stored))
            values.append(value);
    }
    QStringList skipped;
    // True only when the store reports success and lists no value as skipped, so a partial write
    // counts as a failure.
    return store.writeValues(values, &skipped) && skipped.isEmpty();
}

} // namespace recognizeroptions
