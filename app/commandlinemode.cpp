#include "app/commandlinemode.h"

#include "app/consolereport.h"
#include "core/jobs/recognizeroptions.h"
#include "core/models/modelcatalogue.h"
#include "core/pipeline/jobprerequisites.h"
#include "core/pipeline/mediafiles.h"
#include "core/pipeline/mediaqueue.h"
#include "core/pipeline/queuerunner.h"
#include "core/pipeline/tooldiscovery.h"
#include "core/settings/inistore.h"
#include "core/settings/savedchoices.h"
#include "core/version.h"
#include "documents/documentwriters.h"
#include "platform/console.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/settingslocation.h"
#include "platform/terminationsignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {

int usageError(const QString& error) {
    ConsoleReport::write(stderr, QStringLiteral("varundo: %1\n\n").arg(error) + commandLineUsage());
    return exitstatus::kUsage;
}

QString absolutePath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The choices of one command line: the request's, else the saved ones.
struct Prepared {
    TranscriptionChoices choices;
    QString modelKey; // "custom" for a model file of the user's own
    QString modelName;
    QString error;
    int errorStatus = exitstatus::kFailed;
};

Prepared prepare(const CommandLineRequest& request, const ToolLocations& tools) {
    Prepared prepared;
    IniStore settings;
    settings.setIniFileName(
        settingsFilePath(QStringLiteral("Varundo"), QStringLiteral("Varundo.conf")));
    const SavedChoices saved = readSavedChoices(settings);
    RecognizerOptions options = recognizeroptions::read(settings);
    for (const auto& change : request.recognizerOverrides)
        change(options);

    TranscriptionChoices& choices = prepared.choices;
    choices.languageCode = request.language.value_or(saved.languageCode);

    const QString model = request.model.value_or(saved.modelKey);
    const bool savedCustom = !request.model && saved.modelKey == customModelKey();
    if (savedCustom || model == customModelKey()) {
        choices.modelFile = saved.customModelFile;
        choices.modelOptions = customModelOptions();
        prepared.modelKey = customModelKey();
        prepared.modelName = paths::fileName(saved.customModelFile);
        if (choices.modelFile.isEmpty())
            prepared.error = QStringLiteral("No custom model has been chosen in the window");
    } else {
        for (const CatalogueEntry& entry : catalogueEntries())
            if (entry.key == model && !entry.file.isEmpty()) {
                choices.modelFile = paths::join(tools.modelsDir, entry.file);
                prepared.modelKey = prepared.modelName = entry.key;
            }
        if (choices.modelFile.isEmpty()) {
            // Not a catalogue key: a model file of the user's own.
            if (!filesystem::fileExists(model)) {
                prepared.error =
                    QStringLiteral("--model: \"%1\" is neither a model name nor a model file")
                        .arg(model);
                prepared.errorStatus = exitstatus::kUsage;
                return prepared;
            }
            choices.modelFile = absolutePath(model);
            choices.modelOptions = customModelOptions();
            prepared.modelKey = customModelKey();
            prepared.modelName = paths::fileName(choices.modelFile);
        } else if (!filesystem::fileExists(choices.modelFile)) {
            prepared.error = QStringLiteral("The model file %1 is missing: download it, or "
                                            "choose another model with --model")
                                 .arg(choices.modelFile);
        }
    }

    const QStringList formats = request.formats.value_or(saved.formats);
    choices.formats.txt = formats.contains(QStringLiteral("txt"));
    choices.formats.srt = formats.contains(QStringLiteral("srt"));
    choices.formats.vtt = formats.contains(QStringLiteral("vtt"));
    choices.translate = request.translate;
    choices.diarize = request.diarize;
    recognizeroptions::applyTo(choices, options, tools.modelsDir);
    const QStringList problems = jobStartProblems(choices);
    if (prepared.error.isEmpty() && !problems.isEmpty())
        prepared.error = problems.join(QLatin1Char('\n'));
    return prepared;
}

// One run of the command-line mode under the application's event loop.
class CommandLineRun final : public QObject {
public:
    CommandLineRun(const CommandLineRequest& request, const ToolLocations& tools,
                   const TranscriptionChoices& choices)
        : m_request(request)
        , m_report(stdout, stderr, console::isTerminal(stderr))
        , m_pipeline(tools.ffmpegExe, tools.whisperExe)
        , m_runner(m_queue, m_pipeline, tools.whisperExe)
        , m_choices(choices) {
        m_pipeline.setDocumentMaker(documentwriters::maker());
        m_runner.existingTranscripts = [this](const QStringList&) {
            switch (m_request.existing) {
            case CommandLineRequest::Existing::Skip:
                return QueueRunner::Existing::Skip;
            case CommandLineRequest::Existing::Overwrite:
                return QueueRunner::Existing::Overwrite;
            case CommandLineRequest::Existing::Fail:
                break;
            }
            m_report.note(QStringLiteral("Transcripts exist already; --overwrite replaces them, "
                                         "--skip-existing skips such files"));
            return QueueRunner::Existing::Fail;
        };
        connect(&m_runner, &QueueRunner::fileStarted, this,
                [this](int id, int position, int total) {
                    m_report.fileStarted(position, total, m_queue.entry(id)->mediaFile);
                });
        connect(&m_queue, &MediaQueue::entryChanged, this, [this](int id) {
            const QueueEntry* entry = m_queue.entry(id);
            if (entry && entry->state == QueueEntry::State::Transcribing)
                m_report.progress(entry->percent, entry->remainingMs);
        });
        connect(&m_runner, &QueueRunner::fileEnded, this, [this](int id) {
            const QueueEntry* entry = m_queue.entry(id);
            m_report.fileEnded(entry->mediaFile, MediaQueue::stateText(*entry));
        });
        if (request.verbose) {
            connect(&m_runner, &QueueRunner::output, this,
                    [this](const QString& chunk) { m_report.note(chunk); });
            connect(&m_runner, &QueueRunner::logLine, this, [this](const QString& line) {
                if (!line.startsWith(QStringLiteral("File ")))
                    m_report.note(line);
            });
        }
        connect(&m_runner, &QueueRunner::finished, this, &CommandLineRun::finished);
        connect(&m_signals, &TerminationSignals::requested, this, [this](int signalNumber) {
            if (m_signal)
                return;
            m_signal = signalNumber;
            m_report.note(QStringLiteral("Interrupted: stopping the current file"));
            m_runner.cancel();
        });
    }

    void start(const QStringList& files) {
        m_queue.add(files);
        m_runner.start(m_choices);
    }

private:
    void finished() {
        m_report.summary(m_runner.summary());
        int status = m_runner.allSucceeded() ? exitstatus::kSucceeded : exitstatus::kFailed;
        if (m_signal)
            status = TerminationSignals::exitStatusFor(m_signal);
        QCoreApplication::exit(status);
    }

    CommandLineRequest m_request;
    ConsoleReport m_report;
    MediaQueue m_queue;
    TranscriptionPipeline m_pipeline;
    QueueRunner m_runner;
    TranscriptionChoices m_choices;
    TerminationSignals m_signals;
    int m_signal = 0;
};

} // namespace

bool writesLaidOutDocuments(const CommandLineRequest& request) {
    IniStore settings;
    settings.setIniFileName(
        settingsFilePath(QStringLiteral("Varundo"), QStringLiteral("Varundo.conf")));
    RecognizerOptions options = recognizeroptions::read(settings);
    for (const auto& change : request.recognizerOverrides)
        change(options);
    return options.odt || options.pdf;
}

int answerWithoutWindow(const CommandLineRequest& request) {
    switch (request.mode) {
    case CommandLineRequest::Mode::Help:
        ConsoleReport::write(stdout, commandLineUsage());
        return exitstatus::kSucceeded;
    case CommandLineRequest::Mode::Version:
        ConsoleReport::write(stdout, versionLine() + QLatin1Char('\n'));
        return exitstatus::kSucceeded;
    default:
        return usageError(request.error);
    }
}

bool mayHoldWindowOptions(const QStringList& arguments) {
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QStringLiteral("--"))
            return false;
        if (argument.startsWith(QLatin1Char('-')) && !argument.startsWith(QStringLiteral("--")) &&
            argument.size() > 2)
            return true;
    }
    return false;
}

int runCommandLine(const CommandLineRequest& request) {
    const DiscoveryResult found =
        discoverTools(QDir::toNativeSeparators(QDir::currentPath()),
                      paths::fileNameWithoutExtension(QCoreApplication::applicationFilePath()));
    if (!found.ok()) {
        ConsoleReport::write(stderr, QStringLiteral("varundo: %1 (looked in %2)\n")
                                         .arg(found.fatalMessage, found.tools.appDir));
        return exitstatus::kFailed;
    }
    bool anyModel = false;
    for (const CatalogueEntry& entry : catalogueEntries())
        anyModel =
            anyModel || (!entry.file.isEmpty() &&
                         filesystem::fileExists(paths::join(found.tools.modelsDir, entry.file)));
    if (!anyModel) {
        ConsoleReport::write(
            stderr, QStringLiteral("varundo: %1\n").arg(discoverymessages::noModelFiles()));
        return exitstatus::kFailed;
    }

    const Prepared prepared = prepare(request, found.tools);
    if (!prepared.error.isEmpty()) {
        if (prepared.errorStatus == exitstatus::kUsage)
            return usageError(prepared.error);
        ConsoleReport::write(stderr, QStringLiteral("varundo: %1\n").arg(prepared.error));
        return prepared.errorStatus;
    }
    const bool englishModel = prepared.modelKey.endsWith(QStringLiteral(".en"));
    if (englishModel != (prepared.choices.languageCode == QStringLiteral("en")))
        ConsoleReport::write(stderr,
                             QStringLiteral("varundo: the model %1 and the language %2 do not fit "
                                            "together; transcribing anyway\n")
                                 .arg(prepared.modelName, prepared.choices.languageCode));

    QStringList files;
    for (const QString& file : request.files)
        files << absolutePath(file);
    files = expandMediaFolders(files);
    files.removeDuplicates();
    if (files.isEmpty()) {
        ConsoleReport::write(stderr,
                             QStringLiteral("varundo: the folders given hold no media files\n"));
        return exitstatus::kFailed;
    }

    CommandLineRun run(request, found.tools, prepared.choices);
    QTimer::singleShot(0, &run, [&run, files] { run.start(files); });
    return QCoreApplication::exec();
}
