#include "app/commandlinemode.h"

#include "app/consolereport.h"
#include "app/deviceprobe.h"
#include "core/devices/devicediscovery.h"
#include "core/jobs/recognizeroptions.h"
#include "core/jobs/temporaryname.h"
#include "core/models/modelcatalogue.h"
#include "core/models/modelsfolder.h"
#include "core/pipeline/jobplanner.h"
#include "core/pipeline/jobquestions.h"
#include "core/pipeline/mediafiles.h"
#include "core/pipeline/mediaqueue.h"
#include "core/pipeline/queuerunner.h"
#include "core/pipeline/tooldiscovery.h"
#include "core/recording/recordingmarks.h"
#include "core/settings/inistore.h"
#include "core/settings/savedchoices.h"
#include "core/settings/settingvalues.h"
#include "core/version.h"
#include "documents/documentwriters.h"
#include "platform/console.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/processorinfo.h"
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

// The picks of one command line: the request's, else the saved ones. Empty, with an error
// for the usage text, when --model names neither a model nor a file.
std::optional<JobPicks> readPicks(const CommandLineRequest& request, const SavedChoices& saved,
                                  QString& usageError) {
    JobPicks picks;
    picks.languageCode = request.language.value_or(saved.languageCode);
    picks.modelKey = request.model.value_or(saved.modelKey);
    picks.customModelFile = saved.customModelFile;
    const bool known = picks.modelKey == customModelKey() ||
                       !JobPlanner::modelFileFor(picks.modelKey, QString(), QString()).isEmpty();
    if (!known) {
        // Not a catalogue key: a model file of the user's own.
        if (!filesystem::fileExists(picks.modelKey)) {
            usageError = QStringLiteral("--model: \"%1\" is neither a model name nor a model file")
                             .arg(picks.modelKey);
            return std::nullopt;
        }
        picks.customModelFile = absolutePath(picks.modelKey);
        picks.modelKey = customModelKey();
        picks.modelFileNamed = true;
    }
    const QStringList formats = request.formats.value_or(saved.formats);
    picks.formats.txt = formats.contains(QStringLiteral("txt"));
    picks.formats.srt = formats.contains(QStringLiteral("srt"));
    picks.formats.vtt = formats.contains(QStringLiteral("vtt"));
    picks.translate = request.translate;
    picks.diarize = request.diarize || request.speakers.has_value();
    if (request.diarize)
        picks.speakers = JobPicks::Speakers::Channels;
    if (request.speakers) {
        picks.speakers = JobPicks::Speakers::Find;
        picks.speakerCount = *request.speakers;
    }
    picks.fromMs = request.fromMs;
    picks.toMs = request.toMs;
    return picks;
}

// Why a plan does not run, as the command line says it.
QString planError(const JobPlan& plan) {
    switch (plan.modelProblem) {
    case JobPlan::ModelProblem::NoCustomModel:
        return QStringLiteral("No custom model has been chosen in the window");
    case JobPlan::ModelProblem::Missing:
        return QStringLiteral("The model file %1 is missing: download it, or choose another "
                              "model with --model")
            .arg(plan.choices.modelFile);
    case JobPlan::ModelProblem::None:
        break;
    }
    return plan.problems.join(QLatin1Char('\n'));
}

// The planner's questions, answered by the options: the model and language only warn, and
// existing transcripts follow --skip-existing and --overwrite.
class CommandLineQuestions final : public JobQuestions {
public:
    CommandLineQuestions(CommandLineRequest::Existing existing, bool resume, ConsoleReport& report)
        : m_existing(existing)
        , m_resume(resume)
        , m_report(report) {}

    // --resume answers; without it the line the queue prints says how to go on instead.
    Resume resumeLast(const ResumeOffer&) override {
        return m_resume ? Resume::GoOn : Resume::Afresh;
    }

    bool goOnDespiteMismatch(const QString& modelName, const QString& languageCode) override {
        ConsoleReport::write(stderr,
                             QStringLiteral("varundo: the model %1 and the language %2 do not fit "
                                            "together; transcribing anyway\n")
                                 .arg(modelName, languageCode));
        return true;
    }
    Existing existingTranscripts(const QStringList&) override {
        switch (m_existing) {
        case CommandLineRequest::Existing::Skip:
            return Existing::Skip;
        case CommandLineRequest::Existing::Overwrite:
            return Existing::Overwrite;
        case CommandLineRequest::Existing::Fail:
            break;
        }
        m_report.note(QStringLiteral("Transcripts exist already; --overwrite replaces them, "
                                     "--skip-existing skips such files"));
        return Existing::Fail;
    }

private:
    CommandLineRequest::Existing m_existing;
    bool m_resume;
    ConsoleReport& m_report;
};

// One run of the command-line mode under the application's event loop: the device probe,
// when the recognizer can use a device, then the files one after the other.
class CommandLineRun final : public QObject {
public:
    CommandLineRun(const CommandLineRequest& request, const ToolLocations& tools,
                   IniStore& settings, JobPlanner& planner, const JobPlan& plan,
                   ConsoleReport& report, CommandLineQuestions& questions)
        : m_report(report)
        , m_questions(questions)
        , m_whisperExe(tools.whisperExe)
        , m_planner(planner)
        , m_pipeline(tools.ffmpegExe, tools.whisperExe)
        , m_runner(m_queue, m_pipeline, planner, tools.whisperExe)
        , m_plan(plan) {
        m_pipeline.setDocumentMaker(documentwriters::maker());
        // The device record is the one thing the command line writes.
        m_pipeline.setDeviceRecord(&settings);
        connect(&m_runner, &QueueRunner::fileStarted, this,
                [this](int id, int position, int total) {
                    m_report.fileStarted(position, total, m_queue.entry(id)->mediaFile);
                });
        m_runner.setJobs(request.jobs);
        // With several files at once, the slowest of them.
        connect(&m_queue, &MediaQueue::entryChanged, this, [this](int id) {
            const QueueEntry* entry = m_queue.entry(id);
            if (entry && entry->state == QueueEntry::State::Transcribing) {
                const TranscriptionProgressReport running = m_queue.runningProgress();
                m_report.progress(running.percent, running.remainingMs);
            }
        });
        connect(&m_runner, &QueueRunner::fileEnded, this, [this](int id) {
            const QueueEntry* entry = m_queue.entry(id);
            m_report.fileEnded(entry->mediaFile, MediaQueue::stateText(*entry));
        });
        connect(&m_runner, &QueueRunner::note, this,
                [this](const QString& line) { m_report.note(line); });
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
            interrupt(TerminationSignals::exitStatusFor(signalNumber),
                      QStringLiteral("Interrupted: stopping the current file"));
        });
        // Nobody reads the output any more (varundo ... | head -1): the same as Ctrl-C.
        m_report.outputClosed = [this] {
            interrupt(console::closedOutputExitStatus(),
                      QStringLiteral("The output was closed: stopping the current file"));
        };
    }

    void start(const QStringList& files) {
        m_queue.add(files);
        if (!DeviceDiscovery::recognizerHasBackEnd(m_whisperExe)) {
            startFiles();
            return;
        }
        // As in the window: until the probe answers, the recognizer might take a card.
        m_planner.setGraphicsDevices(std::nullopt);
        connect(&m_discovery, &DeviceDiscovery::finished, this,
                [this](const QList<GpuDevice>& devices) {
                    m_planner.setGraphicsDevices(devices);
                    if (!m_interruptedStatus)
                        startFiles();
                });
        m_discovery.start(QCoreApplication::applicationFilePath(), {deviceProbeArgument()});
    }

private:
    void startFiles() { m_runner.start(m_plan, m_questions); }

    // Stops the current file (its old transcripts stay) and skips the rest; the first
    // request decides the exit status. Before the run (the device probe still answering)
    // nothing has started: the program ends at once.
    void interrupt(int status, const QString& note) {
        if (m_interruptedStatus)
            return;
        m_interruptedStatus = status;
        m_report.note(note);
        if (m_runner.isRunning())
            m_runner.cancel();
        else
            finished();
    }

    void finished() {
        m_report.summary(m_runner.summary());
        int status = m_runner.allSucceeded() ? exitstatus::kSucceeded : exitstatus::kFailed;
        if (m_interruptedStatus)
            status = m_interruptedStatus;
        QCoreApplication::exit(status);
    }

    ConsoleReport& m_report;
    CommandLineQuestions& m_questions;
    QString m_whisperExe;
    JobPlanner& m_planner;
    MediaQueue m_queue;
    TranscriptionPipeline m_pipeline;
    QueueRunner m_runner;
    JobPlan m_plan;
    DeviceDiscovery m_discovery;
    TerminationSignals m_signals;
    int m_interruptedStatus = 0; // the exit status after Ctrl-C or a closed output; 0: none
};

} // namespace

bool writesLaidOutDocuments(const CommandLineRequest& request) {
    IniStore settings;
    settings.setIniFileName(
        settingsFilePath(QStringLiteral("Varundo"), QStringLiteral("Varundo.conf")));
    RecognizerOptions options = recognizeroptions::read(settings);
    for (const auto& change : request.recognizerOverrides)
        change(options);
    return options.formats.odt || options.formats.pdf;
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
    console::ignoreBrokenPipe();
    // What a killed run (of the window or of the command line) left behind.
    removeLeftoversOfEndedRuns();
    for (const QString& line :
         RecordingMarks::besideSettings(
             settingsFilePath(QStringLiteral("Varundo"), QStringLiteral("Varundo.conf")))
             .repairInterrupted())
        ConsoleReport::write(stderr, QStringLiteral("varundo: %1\n").arg(line));
    const DiscoveryResult found = discoverTools(ToolSearch::ofThisProgram());
    if (!found.ok()) {
        ConsoleReport::write(
            stderr, QStringLiteral("varundo: %1 (looked in %2)\n")
                        .arg(found.fatalMessage, found.lookedIn.join(QStringLiteral(" and "))));
        return exitstatus::kFailed;
    }
    if (!ModelsFolder(found.tools.modelsDir).anySpeechModel()) {
        ConsoleReport::write(
            stderr, QStringLiteral("varundo: %1\n").arg(discoverymessages::noModelFiles()));
        return exitstatus::kFailed;
    }

    IniStore settings;
    settings.setIniFileName(
        settingsFilePath(QStringLiteral("Varundo"), QStringLiteral("Varundo.conf")));
    QString usage;
    const std::optional<JobPicks> picks = readPicks(request, readSavedChoices(settings), usage);
    if (!picks)
        return usageError(usage);
    RecognizerOptions options = recognizeroptions::read(settings);
    // Said once, before the run: values that cannot be taken as they stand.
    const int processors = processorinfo::current().usableProcessors;
    for (const QString& warning : settingvalues::warnings(settings, processors))
        ConsoleReport::write(stderr, QStringLiteral("varundo: %1\n").arg(warning));
    const int savedThreads = options.threads;
    for (const auto& change : request.recognizerOverrides)
        change(options);
    if (options.threads != savedThreads &&
        settingvalues::clampedThreads(options.threads, processors) != options.threads)
        ConsoleReport::write(stderr, QStringLiteral("varundo: --threads %1 is more than the %2 "
                                                    "processors this program may use: %2 are "
                                                    "used.\n")
                                         .arg(options.threads)
                                         .arg(processors));
    ConsoleReport report(stdout, stderr, console::isTerminal(stderr));
    CommandLineQuestions questions(request.existing, request.resume, report);
    JobPlanner planner(found.tools.modelsDir, settings);
    const JobPlan plan = planner.plan(*picks, options, QString(), questions);
    if (!plan.ready()) {
        ConsoleReport::write(stderr, QStringLiteral("varundo: %1\n").arg(planError(plan)));
        return exitstatus::kFailed;
    }
    for (const QString& note : plan.notes)
        ConsoleReport::write(stderr, QStringLiteral("varundo: %1\n").arg(note));

    QStringList files;
    for (const QString& file : request.files)
        files << absolutePath(file);
    files = expandMediaFolders(files);
    // A folder without media files stays in the list and fails with its reason: every file
    // given is counted.
    files.removeDuplicates();

    CommandLineRun run(request, found.tools, settings, planner, plan, report, questions);
    QTimer::singleShot(0, &run, [&run, files] { run.start(files); });
    return QCoreApplication::exec();
}
