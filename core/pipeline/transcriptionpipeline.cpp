#include "core/pipeline/transcriptionpipeline.h"

#include "core/devices/devicejob.h"
#include "core/jobs/threadrule.h"
#include "core/pipeline/jobprerequisites.h"
#include "platform/fileproblem.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/processorinfo.h"

QString notUtf8Name() {
    return QStringLiteral("its name is not valid UTF-8, which this program cannot open; rename "
                          "the file");
}

QString whyNotAMediaFile(const QString& mediaFile) {
    using filesystem::FileProblem;
    switch (filesystem::fileProblem(mediaFile)) {
    case FileProblem::None:
        break;
    case FileProblem::Missing:
        // Qt reads file names as UTF-8; bytes that are not become replacement characters.
        if (mediaFile.contains(QChar::ReplacementCharacter))
            return notUtf8Name();
        return QStringLiteral("it does not exist");
    case FileProblem::Folder:
        return QStringLiteral("it is a folder");
    case FileProblem::NotRegular:
        return QStringLiteral("it is not a regular file (a FIFO, a device or a socket)");
    case FileProblem::DanglingLink:
        return QStringLiteral("it is a link to a file that does not exist");
    case FileProblem::NameTooLong:
        return QStringLiteral("the file name is too long for this system");
    }
    return QString();
}

MediaCheck checkMediaFile(const QString& mediaFile, const QString& outputFolder) {
    if (!filesystem::fileExists(mediaFile))
        return filesystem::fileProblem(mediaFile) == filesystem::FileProblem::NameTooLong
                   ? MediaCheck::NameTooLong
                   : MediaCheck::NotAFile;
    if (outputFolder.isEmpty() && !filesystem::isDirectoryWritable(paths::directoryOf(mediaFile)))
        return MediaCheck::FolderNotWritable;
    return MediaCheck::Accepted;
}

TranscriptionPipeline::TranscriptionPipeline(const QString& ffmpegExe, const QString& whisperExe,
                                             ProcessRunnerFactory runnerFactory, QObject* parent)
    : QObject(parent)
    , m_ffmpegExe(ffmpegExe)
    , m_whisperExe(whisperExe)
    , m_runnerFactory(std::move(runnerFactory))
    , m_loadMark(processorinfo::times()) {}

TranscriptionPipeline::~TranscriptionPipeline() {
    // The recognizer reads the WAV: it ends first.
    delete m_transcription;
    delete m_conversion;
}

TranscriptionPipeline::Stage TranscriptionPipeline::stage() const {
    if (m_conversion && m_conversion->isRunning())
        return Stage::Converting;
    if (m_transcription)
        return m_transcriptionStarted ? Stage::Transcribing : Stage::Prepared;
    return Stage::Idle;
}

void TranscriptionPipeline::convert(const QString& mediaFile) {
    releaseMedia();
    m_loadMark = processorinfo::times();
    m_conversion = new ConversionJob(m_ffmpegExe, mediaFile, m_runnerFactory, this);
    connect(m_conversion, &ConversionJob::finished, this, &TranscriptionPipeline::conversionEnded);
    m_conversion->prepare(m_temporaryDirectory);
    m_conversion->start();
}

void TranscriptionPipeline::releaseMedia() {
    m_converted = false;
    delete m_conversion;
    m_conversion = nullptr;
}

QString TranscriptionPipeline::mediaFile() const {
    return m_conversion ? m_conversion->mediaFile() : QString();
}

ConvertedMedia TranscriptionPipeline::media() const {
    if (!m_conversion)
        return {};
    return {m_conversion->wavFile(), paths::outputBase(m_conversion->mediaFile())};
}

void TranscriptionPipeline::conversionEnded(const ConversionResult& result) {
    m_converted = result.converted;
    emit conversionFinished(result);
    if (m_pendingChoices && m_converted && !m_transcription) {
        prepareTranscription(media(), *m_pendingChoices);
        startTranscription();
    }
    m_pendingChoices.reset();
}

QString TranscriptionPipeline::finalBase(const ConvertedMedia& media,
                                         const TranscriptionChoices& choices) {
    const QString base = choices.outputFolder.isEmpty()
                             ? media.outputBase
                             : paths::join(choices.outputFolder, paths::fileName(media.outputBase));
    return base + QLatin1Char('-') + choices.languageCode;
}

QStringList TranscriptionPipeline::existingTranscripts(const ConvertedMedia& media,
                                                       const TranscriptionChoices& choices) {
    QStringList existing;
    const QString base = finalBase(media, choices);
    for (const QString& extension : transcriptExtensions())
        if (filesystem::fileExists(base + extension))
            existing << base + extension;
    return existing;
}

QString TranscriptionPipeline::prepareTranscription(const ConvertedMedia& media,
                                                    const TranscriptionChoices& choices) {
    cancelTranscription();
    TranscriptionRequest request;
    request.whisperExe = m_whisperExe;
    request.finalBase = finalBase(media, choices);
    request.temporaryDirectory = m_temporaryDirectory;
    request.mediaFile = mediaFile();
    WhisperArguments& args = request.arguments;
    args.extraOptions = choices.modelOptions;
    args.languageCode = choices.languageCode;
    args.modelFile = choices.modelFile;
    args.translate = choices.translate;
    args.diarize = choices.diarize;
    args.formats = choices.formats;
    // Asked at every job: the processors the program may use, and how busy other programs
    // keep them, change while it runs.
    args.threads = threadrule::forJob(
        choices.threads,
        threadrule::withLoadSince(processorinfo::current(), m_loadMark, processorinfo::times()));
    args.additionalArguments = choices.additionalArguments;
    args.additionalText = choices.additionalText;
    args.wavFile = media.wavFile;
    request.environment = choices.environment;
    request.onGraphicsDevice = choices.device.has_value();
    request.documents = {m_documentMaker, paths::fileName(mediaFile()), choices.languageCode,
                         choices.documentOptions};
    m_transcription = new TranscriptionJob(std::move(request), m_runnerFactory, this);
    connect(m_transcription, &TranscriptionJob::output, this, &TranscriptionPipeline::output);
    m_device = choices.device;
    m_deviceWatch = DeviceWatch();
    if (m_device)
        connect(m_transcription, &TranscriptionJob::output, this, [this](const QString& chunk) {
            // The recognizer would go on on the processor: the user asked for the device.
            if (m_deviceWatch.inspect(chunk) && m_transcription)
                m_transcription->stop();
        });
    connect(m_transcription, &TranscriptionJob::progressChanged, this,
            &TranscriptionPipeline::progressChanged);
    connect(m_transcription, &TranscriptionJob::finished, this,
            &TranscriptionPipeline::transcriptionEnded);
    return m_transcription->prepare();
}

void TranscriptionPipeline::cancelTranscription() {
    if (!m_transcription || m_transcriptionStarted)
        return;
    delete m_transcription;
    m_transcription = nullptr;
}

void TranscriptionPipeline::startTranscription() {
    if (!m_transcription || m_transcriptionStarted)
        return;
    m_transcriptionStarted = true;
    m_transcription->start();
}

void TranscriptionPipeline::transcriptionEnded(const TranscriptionResult& result) {
    // The job is done with; it goes once its signal has been delivered everywhere.
    m_transcription->deleteLater();
    m_transcription = nullptr;
    m_transcriptionStarted = false;
    m_loadMark = processorinfo::times();
    if (m_device) {
        m_deviceWatch.finish();
        emit transcriptionFinished(deviceResult(result, *m_device, m_deviceWatch));
        return;
    }
    emit transcriptionFinished(result);
}

void TranscriptionPipeline::run(const QString& mediaFile, const TranscriptionChoices& choices) {
    m_pendingChoices = choices;
    convert(mediaFile);
}

void TranscriptionPipeline::stop() {
    m_pendingChoices.reset();
    if (m_conversion)
        m_conversion->stop();
    if (m_transcription)
        m_transcription->stop();
}
