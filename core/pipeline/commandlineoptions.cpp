#include "core/pipeline/commandlineoptions.h"

#include "core/jobs/recognizeroptions.h"
#include "core/models/downloadablemodels.h"
#include "core/models/languages.h"
#include "core/models/modelcatalogue.h"
#include "core/transcripts/transcripttimes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QCommandLineParser>

#include <algorithm>

namespace {

using Mode = CommandLineRequest::Mode;
using Existing = CommandLineRequest::Existing;

QStringList languageCodes() {
    QStringList codes;
    for (const Language& language : kLanguages)
        codes << language.code;
    return codes;
}

QString modeOption(Mode mode) {
    switch (mode) {
    case Mode::Transcribe:
        return QStringLiteral("--transcribe");
    case Mode::View:
        return QStringLiteral("--view");
    case Mode::SpeedCheck:
        return QStringLiteral("--speed-check");
    case Mode::AddSubtitles:
        return QStringLiteral("--add-subtitles");
    case Mode::Record:
        return QStringLiteral("--record");
    default:
        return {};
    }
}

QString setMode(CommandLineRequest& request, Mode mode) {
    // --help and --version win over everything else; the first of them wins.
    if (request.mode == Mode::Help || request.mode == Mode::Version)
        return {};
    if (mode != Mode::Help && mode != Mode::Version && request.mode != Mode::Window &&
        request.mode != mode)
        return QStringLiteral("%1 and %2 exclude each other")
            .arg(modeOption(request.mode), modeOption(mode));
    request.mode = mode;
    return {};
}

// What the desktop's "Open with" passes for a transcript.
bool isTranscript(const QString& path) {
    return path.endsWith(QLatin1String(".srt"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".vtt"), Qt::CaseInsensitive);
}

QString setExisting(CommandLineRequest& request, Existing existing) {
    if (request.existing != Existing::Fail && request.existing != existing)
        return QStringLiteral("--skip-existing and --overwrite exclude each other");
    request.existing = existing;
    return {};
}

// One way of telling speakers apart a run.
QString speakerConflict(const CommandLineRequest& request) {
    return request.diarize && request.speakers
               ? QStringLiteral("--diarize and --speakers exclude each other")
               : QString();
}

QString applySpeakers(CommandLineRequest& request, const QString& value) {
    bool ok = false;
    const int count = value.toInt(&ok);
    if (value == QLatin1String("auto"))
        request.speakers = 0;
    else if (ok && count >= speakerkinds::kFewestSpeakers && count <= speakerkinds::kMostSpeakers)
        request.speakers = count;
    else
        return QStringLiteral("--speakers takes auto or a number from %1 to %2, not \"%3\"")
            .arg(speakerkinds::kFewestSpeakers)
            .arg(speakerkinds::kMostSpeakers)
            .arg(value);
    return speakerConflict(request);
}

QString applyFormats(CommandLineRequest& request, const QString& value) {
    QStringList formats;
    for (const QString& part : value.split(QLatin1Char(','))) {
        const QString name = part.trimmed().toLower();
        if (!commandLineFormatNames().contains(name))
            return QStringLiteral("--formats takes names from %1, not \"%2\"")
                .arg(commandLineFormatNames().join(QLatin1Char(',')), part.trimmed());
        if (!formats.contains(name))
            formats << name;
    }
    request.formats = formats;
    // The settings window's formats are given or not given like the others.
    // (A format's name is its extension's first word: "karaoke" of ".karaoke.ass".)
    request.recognizerOverrides << [formats](RecognizerOptions& options) {
        for (const TranscriptFormat& format : kTranscriptFormats)
            options.formats.*format.requested = formats.contains(
                QString::fromLatin1(format.extension + 1).section(QLatin1Char('.'), 0, 0));
        // The main window's own three are the request's formats, not the options'.
        options.formats.srt = options.formats.vtt = options.formats.txt = false;
    };
    return {};
}

// A count for an option: a whole number from the least value up.
QString applyCount(CommandLineRequest& request, const QString& option, const QString& value,
                   int least, int RecognizerOptions::*member) {
    bool ok = false;
    const int count = value.toInt(&ok);
    if (!ok || count < least)
        return QStringLiteral("--%1 takes a whole number of at least %2, not \"%3\"")
            .arg(option)
            .arg(least)
            .arg(value);
    request.recognizerOverrides << [member, count](RecognizerOptions& options) {
        options.*member = count;
    };
    return {};
}

// A time in seconds, such as 1 or 1.5, from the least value up, kept in milliseconds.
QString applySeconds(CommandLineRequest& request, const QString& option, const QString& value,
                     double least, int RecognizerOptions::*member) {
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (!ok || seconds < least || seconds > 3600)
        return QStringLiteral("--%1 takes a number of seconds of at least %2, not \"%3\"")
            .arg(option)
            .arg(least)
            .arg(value);
    const int ms = qRound(seconds * 1000);
    request.recognizerOverrides << [member, ms](RecognizerOptions& options) {
        options.*member = ms;
    };
    return {};
}

QString applySubtitleRules(CommandLineRequest& request, const QString& value) {
    const QString choice = value.trimmed().toLower();
    if (choice != QLatin1String("on") && choice != QLatin1String("off"))
        return QStringLiteral("--subtitle-rules takes on or off, not \"%1\"").arg(value);
    const bool on = choice == QLatin1String("on");
    request.recognizerOverrides << [on](RecognizerOptions& options) {
        options.subtitleRules = on;
    };
    return {};
}

// The limit of the recognizer's own line splitting, before the rules: a length is the rules'
// line length, 0 (no limit) the recognizer's own segments.
QString applyMaxLineLength(CommandLineRequest& request, const QString& value) {
    bool ok = false;
    const int length = value.toInt(&ok);
    if (!ok || length < 0)
        return QStringLiteral("--max-line-length takes a whole number of at least 0, not \"%1\"")
            .arg(value);
    request.recognizerOverrides << [length](RecognizerOptions& options) {
        options.subtitleRules = length > 0;
        if (length > 0)
            options.lineChars = length;
    };
    return {};
}

QString setVocabulary(CommandLineRequest& request, const QString& vocabulary) {
    request.recognizerOverrides << [vocabulary](RecognizerOptions& options) {
        options.vocabulary = vocabulary;
    };
    return {};
}

// A file of names and terms, one or more a line: they become one prompt, separated by
// commas.
QString applyVocabularyFile(CommandLineRequest& request, const QString& value) {
    QFile file(value);
    if (value.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("--vocabulary: \"%1\" cannot be read").arg(value);
    QStringList terms;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            terms << line.trimmed();
    return setVocabulary(request, terms.join(QStringLiteral(", ")));
}

// "90", "1:30", "1:30.5" or "0:01:30,500": a time in the media file.
QString applyTime(const QString& option, const QString& value, std::optional<qint64>& time) {
    std::optional<qint64> ms = transcripttimes::parseClock(value);
    bool ok = false;
    if (const double seconds = value.trimmed().toDouble(&ok); ok && seconds >= 0)
        ms = qRound64(seconds * 1000);
    if (!ms)
        return QStringLiteral("--%1 takes a time such as 90, 1:30 or 0:01:30.5, not \"%2\"")
            .arg(option, value);
    time = *ms;
    return {};
}

QString applySwitch(CommandLineRequest& request, bool RecognizerOptions::*member) {
    request.recognizerOverrides << [member](RecognizerOptions& options) {
        options.*member = true;
    };
    return {};
}

QString applyOutputDirectory(CommandLineRequest& request, const QString& value) {
    if (value.isEmpty())
        return QStringLiteral("--output-dir needs a folder");
    // Relative to where the command was given, not to where the program runs.
    const QString folder = QDir::toNativeSeparators(QFileInfo(value).absoluteFilePath());
    request.recognizerOverrides << [folder](RecognizerOptions& options) {
        options.outputDirectory = folder;
    };
    return {};
}

QString applyLanguage(CommandLineRequest& request, const QString& value) {
    if (!languageCodes().contains(value))
        return QStringLiteral("--language takes one of %1, not \"%2\"")
            .arg(languageCodes().join(QStringLiteral(", ")), value);
    request.language = value;
    return {};
}

QString applyDuration(CommandLineRequest& request, const QString& value) {
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (!ok || seconds <= 0 || seconds > 7 * 24 * 3600)
        return QStringLiteral("--duration takes a number of seconds greater than 0, not \"%1\"")
            .arg(value);
    request.durationMs = qRound64(seconds * 1000);
    return {};
}

QString applyModel(CommandLineRequest& request, const QString& value) {
    if (value.isEmpty())
        return QStringLiteral("--model needs a model name or a model file");
    request.model = value;
    request.models << value;
    return {};
}

} // namespace

QStringList commandLineFormatNames() {
    return {QStringLiteral("txt"),  QStringLiteral("srt"), QStringLiteral("vtt"),
            QStringLiteral("json"), QStringLiteral("csv"), QStringLiteral("lrc"),
            QStringLiteral("docx"), QStringLiteral("odt"), QStringLiteral("pdf"),
            QStringLiteral("html"), QStringLiteral("ass"), QStringLiteral("karaoke")};
}

const QList<CommandLineOption>& commandLineOptions() {
    static const QList<CommandLineOption> options = {
        {{QStringLiteral("transcribe")},
         {},
         QStringLiteral("Transcribe the files without a window."),
         [](CommandLineRequest& r, const QString&) { return setMode(r, Mode::Transcribe); },
         false},
        {{QStringLiteral("view")},
         {},
         QStringLiteral("Open the transcripts (.srt, .vtt) given in the viewer."),
         [](CommandLineRequest& r, const QString&) { return setMode(r, Mode::View); },
         false},
        {{QStringLiteral("speed-check")},
         {},
         QStringLiteral("Time each model (--model, else every one downloaded) on 30 s of the "
                        "file given, or of the speech sample."),
         [](CommandLineRequest& r, const QString&) { return setMode(r, Mode::SpeedCheck); },
         false},
        {{QStringLiteral("add-subtitles")},
         {},
         QStringLiteral("Put the subtitles of TRANSCRIPT into a copy of VIDEO (OUTPUT, or "
                        "beside VIDEO as\nTRANSCRIPT-subtitled with VIDEO's extension), as a "
                        "subtitle track."),
         [](CommandLineRequest& r, const QString&) { return setMode(r, Mode::AddSubtitles); },
         false},
        {{QStringLiteral("record")},
         {},
         QStringLiteral("Record from an input (--device, else the default one) into FILE, a "
                        "WAV file,\nuntil Ctrl-C or the end of --duration."),
         [](CommandLineRequest& r, const QString&) { return setMode(r, Mode::Record); },
         false},
        {{QStringLiteral("device")},
         QStringLiteral("NAME"),
         QStringLiteral("With --record: the input, by the name the recording window shows."),
         [](CommandLineRequest& r, const QString& v) {
             r.device = v;
             return v.trimmed().isEmpty() ? QStringLiteral("--device needs the name of an input")
                                          : QString();
         },
         false,
         false,
         true},
        {{QStringLiteral("duration")},
         QStringLiteral("SECONDS"),
         QStringLiteral("With --record: stop after this many seconds."),
         applyDuration,
         false,
         false,
         true},
        {{QStringLiteral("live")},
         {},
         QStringLiteral("With --record: print live captions while recording."),
         [](CommandLineRequest& r, const QString&) {
             r.live = true;
             return QString();
         },
         false,
         false,
         true},
        {{QStringLiteral("burn")},
         {},
         QStringLiteral("With --add-subtitles: burn the subtitles into the picture."),
         [](CommandLineRequest& r, const QString&) {
             r.burn = true;
             return QString();
         },
         false},
        {{QStringLiteral("model")},
         QStringLiteral("KEY"),
         QStringLiteral("The model: a name listed below, custom, or a model file."),
         applyModel,
         true,
         true},
        {{QStringLiteral("language")},
         QStringLiteral("CODE"),
         QStringLiteral("The language spoken: %1.").arg(languageCodes().join(QStringLiteral(", "))),
         applyLanguage,
         true,
         true},
        {{QStringLiteral("formats")},
         QStringLiteral("LIST"),
         QStringLiteral("The transcripts to write, separated by commas: %1.")
             .arg(commandLineFormatNames().join(QLatin1Char(','))),
         applyFormats},
        {{QStringLiteral("translate")},
         {},
         QStringLiteral("Translate into English."),
         [](CommandLineRequest& r, const QString&) {
             r.translate = true;
             return QString();
         }},
        {{QStringLiteral("diarize")},
         {},
         QStringLiteral("Speaker diarization by the channels of a stereo recording."),
         [](CommandLineRequest& r, const QString&) {
             r.diarize = true;
             return speakerConflict(r);
         }},
        {{QStringLiteral("speakers")},
         QStringLiteral("auto|N"),
         QStringLiteral("Find who speaks when, in any recording: auto, or the number of "
                        "speakers (2 to 10). Needs the speaker models (\"Models\u2026\")."),
         applySpeakers},
        {{QStringLiteral("threads")},
         QStringLiteral("N"),
         QStringLiteral("Processor threads for the recognizer; 0 chooses for this computer."),
         [](CommandLineRequest& r, const QString& v) {
             return applyCount(r, QStringLiteral("threads"), v, 0, &RecognizerOptions::threads);
         },
         true,
         true},
        {{QStringLiteral("jobs")},
         QStringLiteral("N"),
         QStringLiteral("Files transcribed side by side; 0 chooses for this computer, 1 takes "
                        "them one after the other."),
         [](CommandLineRequest& r, const QString& v) {
             bool ok = false;
             r.jobs = v.toInt(&ok);
             return ok && r.jobs >= 0
                        ? QString()
                        : QStringLiteral("--jobs takes a whole number of at least 0, not \"%1\"")
                              .arg(v);
         }},
        {{QStringLiteral("vad")},
         {},
         QStringLiteral("Skip silence (voice activity detection); needs the model %1.")
             .arg(recognizeroptions::vadModelFileName()),
         [](CommandLineRequest& r, const QString&) {
             return applySwitch(r, &RecognizerOptions::voiceActivityDetection);
         }},
        {{QStringLiteral("split")},
         {},
         QStringLiteral("Split long recordings at pauses and transcribe the pieces side by side."),
         [](CommandLineRequest& r, const QString&) {
             return applySwitch(r, &RecognizerOptions::splitLongRecordings);
         }},
        {{QStringLiteral("greedy")},
         {},
         QStringLiteral("Faster decoding (greedy): one candidate per step; the accuracy may "
                        "drop."),
         [](CommandLineRequest& r, const QString&) {
             return applySwitch(r, &RecognizerOptions::greedyDecoding);
         }},
        {{QStringLiteral("avoid-repetition")},
         {},
         QStringLiteral("Keep the model from repeating a phrase over and over."),
         [](CommandLineRequest& r, const QString&) {
             return applySwitch(r, &RecognizerOptions::avoidRepetition);
         }},
        {{QStringLiteral("subtitle-rules")},
         QStringLiteral("on|off"),
         QStringLiteral("Cut SRT, VTT and ASS subtitles by the rules below, or keep the "
                        "recognizer's segments."),
         applySubtitleRules},
        {{QStringLiteral("line-chars")},
         QStringLiteral("N"),
         QStringLiteral("Subtitle rules: at most N characters a line (default 42)."),
         [](CommandLineRequest& r, const QString& v) {
             return applyCount(r, QStringLiteral("line-chars"), v, 1,
                               &RecognizerOptions::lineChars);
         }},
        {{QStringLiteral("lines")},
         QStringLiteral("N"),
         QStringLiteral("Subtitle rules: at most N lines a subtitle (default 2)."),
         [](CommandLineRequest& r, const QString& v) {
             return applyCount(r, QStringLiteral("lines"), v, 1, &RecognizerOptions::subtitleLines);
         }},
        {{QStringLiteral("cps")},
         QStringLiteral("N"),
         QStringLiteral("Subtitle rules: at most N characters a second (default 20)."),
         [](CommandLineRequest& r, const QString& v) {
             return applyCount(r, QStringLiteral("cps"), v, 1, &RecognizerOptions::charsPerSecond);
         }},
        {{QStringLiteral("min-duration")},
         QStringLiteral("SECONDS"),
         QStringLiteral("Subtitle rules: the shortest subtitle (default 1)."),
         [](CommandLineRequest& r, const QString& v) {
             return applySeconds(r, QStringLiteral("min-duration"), v, 0,
                                 &RecognizerOptions::minDurationMs);
         }},
        {{QStringLiteral("max-duration")},
         QStringLiteral("SECONDS"),
         QStringLiteral("Subtitle rules: the longest subtitle (default 7)."),
         [](CommandLineRequest& r, const QString& v) {
             return applySeconds(r, QStringLiteral("max-duration"), v, 0.5,
                                 &RecognizerOptions::maxDurationMs);
         }},
        {{QStringLiteral("max-line-length")},
         QStringLiteral("N"),
         QStringLiteral("As --line-chars N; 0: --subtitle-rules off."),
         applyMaxLineLength},
        {{QStringLiteral("precise-word-timing")},
         {},
         QStringLiteral("Time words by dynamic time warping (slower)."),
         [](CommandLineRequest& r, const QString&) {
             return applySwitch(r, &RecognizerOptions::preciseWordTiming);
         }},
        {{QStringLiteral("prompt")},
         QStringLiteral("TEXT"),
         QStringLiteral("Names and terms the recognizer should know (its initial prompt)."),
         [](CommandLineRequest& r, const QString& v) {
             return setVocabulary(r, v.trimmed());
         }},
        {{QStringLiteral("vocabulary")},
         QStringLiteral("FILE"),
         QStringLiteral("As --prompt, with the names and terms of FILE, one or more a line."),
         applyVocabularyFile},
        {{QStringLiteral("from")},
         QStringLiteral("TIME"),
         QStringLiteral("Transcribe from this time of each file on (90, 1:30, 0:01:30.5)."),
         [](CommandLineRequest& r, const QString& v) {
             return applyTime(QStringLiteral("from"), v, r.fromMs);
         }},
        {{QStringLiteral("to")},
         QStringLiteral("TIME"),
         QStringLiteral("Transcribe up to this time of each file."),
         [](CommandLineRequest& r, const QString& v) {
             return applyTime(QStringLiteral("to"), v, r.toMs);
         }},
        {{QStringLiteral("output-dir")},
         QStringLiteral("DIR"),
         QStringLiteral("Put the transcripts and the raw log into DIR, not next to the media."),
         applyOutputDirectory},
        {{QStringLiteral("skip-existing")},
         {},
         QStringLiteral("Skip a file whose transcripts exist already."),
         [](CommandLineRequest& r, const QString&) {
             return setExisting(r, Existing::Skip);
         }},
        {{QStringLiteral("overwrite")},
         {},
         QStringLiteral("Replace transcripts that exist already."),
         [](CommandLineRequest& r, const QString&) {
             return setExisting(r, Existing::Overwrite);
         }},
        {{QStringLiteral("resume")},
         {},
         QStringLiteral("Resume a file's last transcription where it stopped."),
         [](CommandLineRequest& r, const QString&) {
             r.resume = true;
             return QString();
         }},
        {{QStringLiteral("verbose")},
         {},
         QStringLiteral("Show what the recognizer prints."),
         [](CommandLineRequest& r, const QString&) {
             r.verbose = true;
             return QString();
         },
         true,
         true},
        {{QStringLiteral("help"), QStringLiteral("h")},
         {},
         QStringLiteral("Show this text and end."),
         [](CommandLineRequest& r, const QString&) { return setMode(r, Mode::Help); },
         false},
        {{QStringLiteral("version")},
         {},
         QStringLiteral("Show the version and end."),
         [](CommandLineRequest& r, const QString&) { return setMode(r, Mode::Version); },
         false},
    };
    return options;
}

CommandLineRequest parseCommandLine(const QStringList& arguments) {
    CommandLineRequest request;
    const auto fail = [&request](const QString& error) {
        request.mode = Mode::UsageError;
        request.error = error;
        return request;
    };

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QList<QCommandLineOption> parserOptions;
    for (const CommandLineOption& option : commandLineOptions()) {
        parserOptions.append(
            QCommandLineOption(option.names, option.description, option.valueName));
        parser.addOption(parserOptions.last());
    }
    if (!parser.parse(arguments))
        return fail(parser.errorText());

    QStringList given;
    QStringList notForSpeedCheck;
    QStringList forRecording;
    for (int i = 0; i < commandLineOptions().size(); ++i) {
        const CommandLineOption& option = commandLineOptions().at(i);
        if (!parser.isSet(parserOptions.at(i)))
            continue;
        QStringList values = parser.values(parserOptions.at(i));
        const QString name = QStringLiteral("--") + option.names.first();
        // The speed check takes several models; every other value option is given once.
        const bool repeatable = option.names.first() == QLatin1String("model");
        if (!option.valueName.isEmpty() && values.size() > 1 && !repeatable)
            return fail(QStringLiteral("%1 is given more than once").arg(name));
        if (values.isEmpty())
            values << QString();
        for (const QString& value : values) {
            const QString error = option.apply(request, value);
            if (!error.isEmpty())
                return fail(error);
        }
        if (option.transcribeOnly)
            given << name;
        if (option.transcribeOnly && !option.speedCheckToo)
            notForSpeedCheck << name;
        if (option.recordOnly)
            forRecording << name;
    }
    request.files = parser.positionalArguments();
    if (request.mode == Mode::Help || request.mode == Mode::Version)
        return request;
    if (request.mode != Mode::Record && !forRecording.isEmpty())
        return fail(QStringLiteral("%1 needs --record").arg(forRecording.first()));
    if (request.mode == Mode::Record) {
        if (!given.isEmpty())
            return fail(QStringLiteral("%1 does not go with --record").arg(given.first()));
        if (request.files.size() != 1)
            return fail(QStringLiteral("--record needs the one file to record into"));
        return request;
    }
    if (request.mode == Mode::SpeedCheck) {
        if (!notForSpeedCheck.isEmpty())
            return fail(
                QStringLiteral("%1 does not go with --speed-check").arg(notForSpeedCheck.first()));
        if (request.files.size() > 1)
            return fail(QStringLiteral("--speed-check takes one media file at most"));
        return request;
    }
    if (request.models.size() > 1)
        return fail(QStringLiteral("--model is given more than once"));
    // Transcripts given on their own, as "Open with" gives them, go to the viewer.
    if (request.mode == Mode::Window && !request.files.isEmpty() && given.isEmpty() &&
        std::all_of(request.files.cbegin(), request.files.cend(), isTranscript))
        request.mode = Mode::View;
    if (request.mode == Mode::View && !given.isEmpty())
        return fail(QStringLiteral("%1 needs --transcribe").arg(given.first()));
    if (request.fromMs && request.toMs && *request.toMs <= *request.fromMs)
        return fail(QStringLiteral("--to must be later than --from"));
    if (request.burn && request.mode != Mode::AddSubtitles)
        return fail(QStringLiteral("--burn needs --add-subtitles"));
    if (request.mode == Mode::AddSubtitles) {
        // Replacing the output is the one choice it shares with transcribing.
        given.removeAll(QStringLiteral("--overwrite"));
        if (!given.isEmpty())
            return fail(QStringLiteral("%1 needs --transcribe").arg(given.first()));
        if (request.files.size() < 2 || request.files.size() > 3)
            return fail(QStringLiteral("--add-subtitles needs a transcript and a video, and "
                                       "takes an output file after them"));
        return request;
    }
    if (request.mode == Mode::Transcribe && request.files.isEmpty())
        return fail(QStringLiteral("--transcribe needs at least one media file"));
    if (request.mode == Mode::Window && !given.isEmpty())
        return fail(QStringLiteral("%1 needs --transcribe").arg(given.first()));
    return request;
}

QStringList commandLineModelNames(bool further) {
    QStringList names;
    for (const DownloadableModel& model : downloadableModels())
        if (model.speechModel && model.further == further)
            names << model.key;
    return names;
}

namespace {

// Names separated by blanks, indented, in lines of at most 80 characters.
QString wrappedList(const QStringList& names) {
    QString text;
    QString line = QStringLiteral(" ");
    for (const QString& name : names) {
        if (line.size() + 1 + name.size() > 80) {
            text += line + QLatin1Char('\n');
            line = QStringLiteral(" ");
        }
        line += QLatin1Char(' ') + name;
    }
    return text + line + QLatin1Char('\n');
}

} // namespace

QString commandLineUsage() {
    QString text = QStringLiteral("Usage: varundo [FILE...]\n"
                                  "       varundo --transcribe [OPTION...] FILE...\n"
                                  "       varundo --view [TRANSCRIPT...]\n"
                                  "       varundo --speed-check [--model KEY]... [FILE]\n"
                                  "       varundo --add-subtitles [--burn] [--overwrite] "
                                  "TRANSCRIPT VIDEO [OUTPUT]\n"
                                  "       varundo --record [--live] [--duration SECONDS] "
                                  "[--device NAME] FILE\n"
                                  "\n"
                                  "Without --transcribe the window opens with the files given. "
                                  "An omitted option\ntakes the choice last saved by the "
                                  "window.\n\nOptions:\n");
    QStringList left;
    int width = 0;
    for (const CommandLineOption& option : commandLineOptions()) {
        QStringList names;
        for (const QString& name : option.names)
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString entry = names.join(QStringLiteral(", "));
        if (!option.valueName.isEmpty())
            entry += QLatin1Char(' ') + option.valueName;
        left << entry;
        width = qMax(width, int(entry.size()));
    }
    for (int i = 0; i < left.size(); ++i)
        text += QStringLiteral("  ") + left.at(i).leftJustified(width + 2) +
                commandLineOptions().at(i).description + QLatin1Char('\n');
    text += QStringLiteral("\nModels (--model KEY):\n") +
            wrappedList(commandLineModelNames(false)) +
            QStringLiteral("Further models (used as the window's custom model):\n") +
            wrappedList(commandLineModelNames(true));
    text += QStringLiteral("\nExit status: 0 when every file was transcribed, 1 when any "
                           "failed, 2 for a usage\nerror, 130 when interrupted.\n");
    return text;
}
