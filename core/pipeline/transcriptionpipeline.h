#pragma once

#include "core/devices/devicewatch.h"
#include "core/devices/gpudevice.h"
#include "core/jobs/conversionjob.h"
#include "core/jobs/transcriptionjob.h"
#include "platform/processorinfo.h"
#include "platform/processrunner.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The user's choices for one transcription of the converted media file.
struct TranscriptionChoices {
    QString languageCode;
    QString modelFile;
    QString modelOptions; // the model's own options, e.g. "--no-fallback"
    bool translate = false;
    bool diarize = false;
    TranscriptFormats formats;
    int threads = 0; // the user's thread count; 0: the automatic rule, applied at job time
    // Further recognizer options after the formats and before the WAV: the arguments, and
    // the same as the argument string shows them (each piece starting with a blank).
    QStringList additionalArguments;
    QString additionalText;
    // Where the transcripts go; empty: next to the media file.
    QString outputFolder;
    // The voice activity model the arguments name; empty when silence is not skipped.
    QString vadModelFile;
    // The graphics device the job runs on (none: the processor), and what the recognizer's
    // environment needs for it; the device's arguments are among the additional ones.
    std::optional<GpuDevice> device;
    QList<QPair<QString, QString>> environment;
    // What the documents among the formats show.
    DocumentOptions documentOptions;
};

// A converted media file as a transcription reads it.
struct ConvertedMedia {
    QString wavFile;
    QString outputBase; // the media path without its extension
};

// Whether a media file can be loaded.
enum class MediaCheck {
    Accepted,
    NotAFile,          // missing, or a folder
    NameTooLong,       // longer than the system allows
    FolderNotWritable, // the transcripts could not be written next to it
};
// A media folder that cannot take the transcripts does not matter when they go to a chosen
// output folder, which each job checks itself.
// Why the media file cannot be loaded, as the end of a sentence ("it does not exist"); empty
// when it is a regular file.
QString whyNotAMediaFile(const QString& mediaFile);
// The same for a name that is not UTF-8, which Qt cannot open on this system.
QString notUtf8Name();
MediaCheck checkMediaFile(const QString& mediaFile, const QString& outputFolder = QString());

// Turns one media file into transcripts: a conversion to WAV, then any number of
// transcriptions of that WAV with the choices given. The window drives the two steps one by
// one; run() strings them together for callers without a window. Questions to the user
// (model and language, existing transcripts) are the caller's: existingTranscripts() tells
// what an overwrite would replace. One step runs at a time; the WAV of the last conversion
// is kept until the next conversion, releaseMedia() or the pipeline's end.
class TranscriptionPipeline final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptionPipeline)
public:
    enum class Stage {
        Idle,
        Converting,
        Prepared,     // a transcription holds its names but has not started
        Transcribing, // the recognizer has been started and has not yet been concluded
    };

    TranscriptionPipeline(const QString& ffmpegExe, const QString& whisperExe,
                          ProcessRunnerFactory runnerFactory = {}, QObject* parent = nullptr);
    ~TranscriptionPipeline() override;

    Stage stage() const;
    bool isBusy() const { return stage() != Stage::Idle; }
    // The temporary folder for the WAV and the temporary transcripts; empty: the system's.
    void setTemporaryDirectory(const QString& directory) { m_temporaryDirectory = directory; }
    // The writers of the documents (they need Qt's GUI module); without them a job that asks
    // for a document reports that it could not be made.
    void setDocumentMaker(DocumentMaker maker) { m_documentMaker = std::move(maker); }

    // Deletes the WAV of the previous conversion, takes a new WAV name and starts the
    // converter; conversionFinished() follows.
    void convert(const QString& mediaFile);
    // Deletes the WAV and gives its name back.
    void releaseMedia();
    QString mediaFile() const;
    // The WAV of the last conversion and the media path without its extension.
    ConvertedMedia media() const;

    // The transcripts' final names without extension: the output base (in the output folder
    // when one is chosen) + "-" + language code.
    static QString finalBase(const ConvertedMedia& media, const TranscriptionChoices& choices);
    // The final transcripts of any format that exist already for these choices.
    static QStringList existingTranscripts(const ConvertedMedia& media,
                                           const TranscriptionChoices& choices);
    // Sets a transcription of the WAV up and takes its temporary names; returns the argument
    // string to show. Destroying the prepared job (cancelTranscription) gives the names back.
    QString prepareTranscription(const ConvertedMedia& media, const TranscriptionChoices& choices);
    void cancelTranscription();
    // Starts the prepared transcription; transcriptionFinished() follows.
    void startTranscription();

    // Converts the media file and, once it is converted, transcribes it with the choices.
    void run(const QString& mediaFile, const TranscriptionChoices& choices);
    // Ends whatever runs: the converter with a failed conversion, the recognizer as halted.
    void stop();

signals:
    void conversionFinished(const ConversionResult& result);
    void output(const QString& chunk);
    void progressChanged(const TranscriptionProgressReport& progress);
    void transcriptionFinished(const TranscriptionResult& result);

private:
    void conversionEnded(const ConversionResult& result);
    void transcriptionEnded(const TranscriptionResult& result);

    QString m_ffmpegExe;
    QString m_whisperExe;
    ProcessRunnerFactory m_runnerFactory;
    QString m_temporaryDirectory;
    DocumentMaker m_documentMaker;
    ConversionJob* m_conversion = nullptr; // owns the WAV
    TranscriptionJob* m_transcription = nullptr;
    bool m_converted = false;
    bool m_transcriptionStarted = false;
    // The job's device and the watch on its output; none on the processor.
    std::optional<GpuDevice> m_device;
    DeviceWatch m_deviceWatch;
    std::optional<TranscriptionChoices> m_pendingChoices; // run(): transcribe once converted
    // Taken at the start, at each conversion and after each transcription: the load of other
    // programs is averaged from here to the next transcription's start.
    ProcessorTimes m_loadMark;
};
