#pragma once

#include "core/pipeline/transcriptionpipeline.h"
#include "core/transcripts/stretchreplace.h"
#include "core/transcripts/subtitlerules.h"
#include "core/transcripts/transcriptentry.h"
#include "platform/processrunner.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ConversionJob;
class JobQuestions;
class QTemporaryDir;
struct ConversionResult;
struct TranscriptionProgressReport;
struct TranscriptionResult;

// A stretch of a recording to transcribe again, with a model and a vocabulary of its own.
struct StretchRequest {
    QString mediaFile;
    QString modelKey; // a catalogue key
    QString vocabulary;
    QString languageCode;
    bool translate = false;
    bool diarize = false;
    stretchreplace::Range range;
};

struct StretchResult {
    enum class Outcome { Transcribed, Stopped, Failed };
    Outcome outcome = Outcome::Failed;
    // The new segments, cut as the subtitle rules cut cues, timed from the stretch's start;
    // shiftMs: where that lies in the recording.
    QList<TranscriptEntry> segments;
    qint64 shiftMs = 0;
    // The recognizer's full JSON of the stretch, timed from its start as well.
    QByteArray json;
    QString error; // Failed: why, as a sentence
};

// Transcribes one stretch of a recording as a job of its own: the converter converts only
// the stretch, the job planner makes the job from the settings with this model and
// vocabulary, and the transcription pipeline runs the recognizer on the stretch's WAV, in a
// temporary folder of the stretch's own that goes with it. The segments come from the
// recognizer's full JSON with the subtitle rules of the settings, the same as the program's
// subtitles.
class StretchTranscription final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StretchTranscription)
public:
    StretchTranscription(QString ffmpegExe, QString whisperExe, QString modelsDir,
                         QString settingsFile, ProcessRunnerFactory runnerFactory = {},
                         QObject* parent = nullptr);
    ~StretchTranscription() override;

    // Plans the job and starts it; false, with the reason in error (empty when the user
    // answered No to questions), when it cannot run.
    bool start(const StretchRequest& request, JobQuestions& questions, QString* error);
    void stop();
    bool isRunning() const { return m_running; }

signals:
    // What is being done, and how far the recognizer has got in the stretch.
    void progressChanged(const QString& text, std::optional<int> percentOfRecording);
    void finished(const StretchResult& result);

private:
    void conversionEnded(const ConversionResult& result);
    void transcribe();
    void transcriptionEnded(const TranscriptionResult& result);
    void showProgress(const TranscriptionProgressReport& report);
    void end(StretchResult result);

    QString m_ffmpegExe;
    QString m_whisperExe;
    QString m_modelsDir;
    QString m_settingsFile;
    ProcessRunnerFactory m_runnerFactory;
    std::unique_ptr<QTemporaryDir> m_folder;
    ConversionJob* m_conversion = nullptr; // owns the stretch's WAV
    TranscriptionPipeline* m_pipeline = nullptr;
    PlannedJob m_job;
    StretchRequest m_request;
    bool m_dtw = false;
    SubtitleRules m_rules;
    bool m_running = false;
    bool m_stopping = false;
};
