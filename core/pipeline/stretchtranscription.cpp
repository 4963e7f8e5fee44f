#include "core/pipeline/stretchtranscription.h"

#include "core/jobs/conversionjob.h"
#include "core/jobs/recognizeroptions.h"
#include "core/jobs/transcriptionjob.h"
#include "core/pipeline/jobplanner.h"
#include "core/pipeline/jobquestions.h"
#include "core/pipeline/transcriptionpipeline.h"
#include "core/settings/inistore.h"
#include "core/transcripts/recognizerjson.h"
#include "core/transcripts/subtitlerules.h"
#include "platform/paths.h"
#include "platform/tempnames.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

QString planError(const JobPlan& plan) {
    switch (plan.modelProblem) {
    case JobPlan::ModelProblem::Missing:
        return QStringLiteral("The model file %1 is missing.").arg(plan.choices.modelFile);
    case JobPlan::ModelProblem::NoCustomModel:
        return QStringLiteral("No model was chosen.");
    case JobPlan::ModelProblem::None:
        break;
    }
    return plan.problems.join(QLatin1Char(' '));
}

// The recognizer's outcome as one sentence.
QString failureText(const TranscriptionResult& result) {
    if (result.outcome == TranscriptionResult::Outcome::FailedToStart)
        return QStringLiteral("The recognizer could not be started: %1").arg(result.startFailure);
    if (result.outcome == TranscriptionResult::Outcome::Errors)
        return QStringLiteral("The recognizer reported an error: %1.").arg(result.errorLine);
    QStringList lines = result.logLines();
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    return lines.isEmpty() ? result.statusText() : lines.join(QStringLiteral(" "));
}

} // namespace

StretchTranscription::StretchTranscription(QString ffmpegExe, QString whisperExe, QString modelsDir,
                                           QString settingsFile, ProcessRunnerFactory runnerFactory,
                                           QObject* parent)
    : QObject(parent)
    , m_ffmpegExe(std::move(ffmpegExe))
    , m_whisperExe(std::move(whisperExe))
    , m_modelsDir(std::move(modelsDir))
    , m_settingsFile(std::move(settingsFile))
    , m_runnerFactory(std::move(runnerFactory)) {}

// The pipeline and the converter end their children and remove their files before the
// folder goes.
StretchTranscription::~StretchTranscription() {
    delete m_pipeline;
    delete m_conversion;
}

bool StretchTranscription::start(const StretchRequest& request, JobQuestions& questions,
                                 QString* error) {
    if (m_running)
        return false;
    auto folder = std::make_unique<QTemporaryDir>(tempnames::temporaryDirectory() +
                                                  QStringLiteral("varundo-stretch-XXXXXX"));
    if (!folder->isValid()) {
        *error = QStringLiteral("No temporary folder could be made: %1").arg(folder->errorString());
        return false;
    }
    IniStore settings;
    settings.setIniFileName(m_settingsFile);
    RecognizerOptions options = recognizeroptions::read(settings);
    options.vocabulary = request.vocabulary;
    options.outputDirectory = folder->path();
    // Only the full JSON is wanted: the karaoke files make the recognizer write it, and
    // they stay in the stretch's folder.
    options.formats = TranscriptFormats();
    options.formats.json = true;
    options.formats.karaoke = true;

    JobPicks picks;
    picks.modelKey = request.modelKey;
    picks.languageCode = request.languageCode;
    picks.translate = request.translate;
    picks.diarize = request.diarize;
    JobPlanner planner(m_modelsDir, settings);
    const JobPlan plan = planner.plan(picks, options, folder->path(), questions);
    if (plan.result == JobPlan::Result::Cancelled) {
        error->clear();
        return false;
    }
    if (!plan.ready()) {
        *error = planError(plan);
        return false;
    }
    m_job = planner.jobFor(plan, request.mediaFile);
    m_dtw = plan.choices.subtitles.dtw;
    m_rules = plan.choices.subtitles.rules;
    m_request = request;
    m_folder = std::move(folder);
    delete m_conversion;
    m_conversion = new ConversionJob(m_ffmpegExe, request.mediaFile, m_runnerFactory, this);
    m_conversion->setPart({request.range.fromMs, request.range.toMs});
    connect(m_conversion, &ConversionJob::finished, this, &StretchTranscription::conversionEnded);
    m_conversion->prepare(m_folder->path());
    m_running = true;
    m_stopping = false;
    emit progressChanged(QStringLiteral("Converting the stretch\u2026"), std::nullopt);
    m_conversion->start();
    return true;
}

void StretchTranscription::stop() {
    if (!m_running)
        return;
    m_stopping = true;
    if (m_pipeline)
        m_pipeline->stop();
    else
        m_conversion->stop();
}

void StretchTranscription::conversionEnded(const ConversionResult& result) {
    if (result.converted && !m_stopping) {
        transcribe();
        return;
    }
    StretchResult failed;
    if (m_stopping) {
        failed.outcome = StretchResult::Outcome::Stopped;
    } else {
        const QString why = result.startFailure.isEmpty() ? result.errorLine : result.startFailure;
        failed.error = QStringLiteral("The recording could not be converted: %1").arg(why);
    }
    end(failed);
}

// The stretch's WAV goes to the pipeline as converted media: the recognizer reads it all.
void StretchTranscription::transcribe() {
    m_job.converted = {m_conversion->wavFile(), paths::outputBase(m_request.mediaFile)};
    m_pipeline = new TranscriptionPipeline(m_ffmpegExe, m_whisperExe, m_runnerFactory, this);
    m_pipeline->setTemporaryDirectory(m_folder->path());
    connect(m_pipeline, &TranscriptionPipeline::progressChanged, this,
            &StretchTranscription::showProgress);
    connect(m_pipeline, &TranscriptionPipeline::transcriptionFinished, this,
            &StretchTranscription::transcriptionEnded);
    emit progressChanged(QStringLiteral("Transcribing\u2026"), std::nullopt);
    m_pipeline->run(m_job);
}

void StretchTranscription::showProgress(const TranscriptionProgressReport& report) {
    emit progressChanged(QStringLiteral("Transcribing\u2026"), report.percent);
}

void StretchTranscription::transcriptionEnded(const TranscriptionResult& result) {
    StretchResult outcome;
    if (m_stopping || result.outcome == TranscriptionResult::Outcome::Halted) {
        outcome.outcome = StretchResult::Outcome::Stopped;
        end(outcome);
        return;
    }
    if (!result.succeeded()) {
        outcome.error = failureText(result);
        end(outcome);
        return;
    }
    QFile json(m_job.finalBase + QStringLiteral(".json"));
    if (json.open(QIODevice::ReadOnly))
        outcome.json = json.readAll();
    const RecognizedTranscript transcript = recognizerjson::parse(outcome.json, m_dtw);
    if (!transcript.valid) {
        outcome.error = QStringLiteral("The recognizer's JSON could not be read.");
        end(outcome);
        return;
    }
    // The recognizer timed what it heard from the stretch's start.
    outcome.segments =
        stretchreplace::entriesOf(subtitlerules::cues(transcript.segments, m_rules));
    outcome.shiftMs = m_request.range.fromMs;
    if (outcome.segments.isEmpty()) {
        outcome.error = QStringLiteral("The recognizer heard nothing in that stretch.");
        end(outcome);
        return;
    }
    outcome.outcome = StretchResult::Outcome::Transcribed;
    end(outcome);
}

void StretchTranscription::end(StretchResult result) {
    m_running = false;
    m_stopping = false;
    // The pipeline is inside its signal: it goes afterwards, the folder with what is in it
    // now (what the pipeline's jobs still remove is gone already).
    if (m_pipeline)
        m_pipeline->deleteLater();
    m_pipeline = nullptr;
    m_conversion->deleteLater();
    m_conversion = nullptr;
    m_folder.reset();
    emit finished(result);
}
