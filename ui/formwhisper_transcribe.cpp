#include "ui/formwhisper.h"

#include "core/languages.h"
#include "core/transcriptionjob.h"
#include "core/transcriptionoutcome.h"
#include "core/transcriptionprogress.h"
#include "core/wavinfo.h"
#include "core/whisperarguments.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/tempnames.h"
#include "ui/logpanel.h"
#include "ui/statuspanels.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QStringList& transcriptSuffixes() {
    static const QStringList suffixes = {QStringLiteral(".srt"), QStringLiteral(".vtt"),
                                         QStringLiteral(".txt")};
    return suffixes;
}

QString formatDuration(qint64 ms) {
    const qint64 totalSeconds = (ms + 999) / 1000;
    const qint64 hours = totalSeconds / 3600;
    const qint64 minutes = (totalSeconds / 60) % 60;
    const qint64 seconds = totalSeconds % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(seconds, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

} // namespace

void TFormWhisper::ButtonTranscribeClick() {
    if (refuseWhileBusy())
        return;

    // The language radios are tested in this order; one group, so at most one is checked.
    for (const char* name : {"rbLangIt", "rbLangDe", "rbLangFr", "rbLangEs", "rbLangEn", "rbLangJa",
                             "rbLangRu", "rbLangCn", "rbLangPt", "rbLangAuto"}) {
        const auto* radio = RadioGroupLanguage->findChild<QRadioButton*>(QLatin1String(name));
        if (radio && radio->isChecked())
            languageCode = languageCodeOf(QLatin1String(name));
    }
    appendLog(QStringLiteral("Language: ") + languageCode);

    WhisperArguments args;
    modelKey.clear();
    modelFile.clear();
    for (int i = 0; i < models.count(); ++i) {
        const WhisperModel& model = models.model(i);
        if (model.radioButton && model.radioButton->property("checked").toBool()) {
            modelKey = models.key(i);
            modelFile = model.fileName;
            args.extraOptions = model.extraOptions;
            break;
        }
    }
    appendLog(QStringLiteral("Model: ") + modelKey);

    const bool englishModel = modelKey.right(3) == QStringLiteral(".en");
    const bool englishLanguage = languageCode == QStringLiteral("en");
    if (englishModel != englishLanguage &&
        !m_dialogs.confirm(QStringLiteral("Model and language are not compatible"),
                           QStringLiteral("You have either chosen a multilingual model with "
                                          "English or a specific model for English and a "
                                          "different language. Do you want to continue "
                                          "anyway?"))) {
        setStatusText(QStringLiteral("Trascription has been canceled"));
        return;
    }

    m_finalBase = outputBase + QLatin1Char('-') + languageCode;
    const QString temporaryDirectory = tempnames::temporaryDirectory();
    m_tempBase = tempnames::reserveTemporaryName(temporaryDirectory, QStringLiteral("whsp"));
    m_tempBaseReserved = !m_tempBase.isEmpty();
    if (!m_tempBaseReserved)
        m_tempBase = tempnames::uniqueTemporaryName(temporaryDirectory, QStringLiteral("whsp"));

    args.languageCode = languageCode;
    args.modelFile = modelFile;
    args.outputBase = m_tempBase;
    args.translate = cbTranslate->isChecked();
    args.diarize = cbDiarize->isChecked();
    if (args.diarize)
        appendLog(QStringLiteral("Speaker diarization: activated"));

    // From here on every way out passes through endOfJobRestore(), which gives the log back
    // the cursor it has now.
    m_transcriptionActive = true;
    m_memoCursor = MemoLog->viewport()->cursor();
    cbSrt->setEnabled(false);
    cbVtt->setEnabled(false);
    cbTxt->setEnabled(false);

    if (cbSrt->isChecked() || cbVtt->isChecked() || cbTxt->isChecked()) {
        bool exists = false;
        for (const QString& suffix :
             {QStringLiteral(".txt"), QStringLiteral(".srt"), QStringLiteral(".vtt")})
            if (!exists && filesystem::fileExists(m_finalBase + suffix))
                exists = true;
        if (exists &&
            !m_dialogs.confirm(QStringLiteral("Confirm?"),
                               QStringLiteral("Subtitle files already exist for this audio: do "
                                              "you want to overwrite them?"))) {
            setStatusText(QStringLiteral("Transcription has been canceled"));
            endOfJobRestore();
            return;
        }
        args.srt = cbSrt->isChecked();
        args.vtt = cbVtt->isChecked();
        args.txt = cbTxt->isChecked();
    }
    m_formats = {args.srt, args.vtt, args.txt};

    m_rawLog = std::make_unique<QFile>(m_finalBase + QStringLiteral(".out.txt"));
    if (!m_rawLog->open(QIODevice::ReadWrite | QIODevice::Truncate))
        m_rawLog.reset();

    args.wavFile = wavFile;
    startTranscription(args);
}

void TFormWhisper::startTranscription(const WhisperArguments& args) {
    setStatusText(QStringLiteral("Model: ") + modelKey + QStringLiteral(", language: ") +
                  languageCode);
    appendLog(paths::fileNameWithoutExtension(whisperExe) + QLatin1Char(' ') + args.text());
    MemoLog->viewport()->setCursor(Qt::WaitCursor);
    ButtonLoad->setEnabled(false);
    setStatusText(QStringLiteral("Transcription in progress..."));

    // Transcripts left under this name by an earlier run must not pass for new ones.
    for (const QString& suffix : transcriptSuffixes())
        filesystem::deleteFile(m_tempBase + suffix);

    m_transcription = new TranscriptionJob(this);
    connect(m_transcription, &TranscriptionJob::output, this, &TFormWhisper::appendLog);
    connect(m_transcription, &TranscriptionJob::standardOutput, this,
            &TFormWhisper::followProgress);
    connect(m_transcription, &TranscriptionJob::finished, this, &TFormWhisper::transcriptionEnded);
    connect(m_transcription, &TranscriptionJob::failedToStart, this,
            &TFormWhisper::transcriptionFailedToStart);

    m_progress = std::make_unique<TranscriptionProgress>();
    m_progress->begin(wavDurationSeconds(wavFile), QDateTime::currentMSecsSinceEpoch());
    m_transcription->start(whisperExe, args.list(), m_rawLog.get());
    if (m_transcription && m_transcription->isRunning()) {
        ButtonStopTranscribing->setEnabled(true);
        ButtonTranscribe->setEnabled(false);
        showProgress();
    }
}

void TFormWhisper::ButtonStopTranscribingClick() {
    if (m_transcription)
        m_transcription->stop();
}

void TFormWhisper::followProgress(const QByteArray& standardOutput) {
    if (!m_progress)
        return;
    m_progress->feed(standardOutput);
    showProgress();
}

void TFormWhisper::showProgress() {
    QProgressBar* bar = StatusBar->progressBar();
    const std::optional<int> percent = m_progress ? m_progress->percent() : std::nullopt;
    if (!percent) {
        bar->hide();
        return;
    }
    bar->setValue(*percent);
    const std::optional<qint64> left = m_progress->remainingMs(QDateTime::currentMSecsSinceEpoch());
    bar->setFormat(left ? QStringLiteral("%p% \u2013 %1 left").arg(formatDuration(*left))
                        : QStringLiteral("%p%"));
    bar->show();
}

void TFormWhisper::transcriptionEnded(int status, bool crashed) {
    const TranscriptionOutcome outcome = concludeTranscription(
        status, crashed, m_transcription->errorLine(), m_formats, m_tempBase, m_finalBase);
    for (const QString& line : outcome.logLines)
        appendLog(line);
    if (!outcome.statusText.isEmpty())
        setStatusText(outcome.statusText);
    endOfJobRestore();
}

void TFormWhisper::transcriptionFailedToStart(const QString& message) {
    // Nothing runs: the panel must not go on saying that something does.
    setStatusText(outcometexts::failedStatus());
    endOfJobRestore();
    m_dialogs.errorReport(message);
}

void TFormWhisper::endOfJobRestore() {
    if (m_rawLog)
        m_rawLog->close();
    m_rawLog.reset();
    MemoLog->viewport()->setCursor(m_memoCursor);
    ButtonStopTranscribing->setEnabled(false);
    ButtonTranscribe->setEnabled(true);
    ButtonLoad->setEnabled(true);
    cbSrt->setEnabled(true);
    cbVtt->setEnabled(true);
    cbTxt->setEnabled(true);

    StatusBar->progressBar()->hide();
    StatusBar->progressBar()->reset();
    m_progress.reset();
    if (m_transcription) {
        m_transcription->deleteLater();
        m_transcription = nullptr;
    }
    if (m_tempBaseReserved)
        tempnames::releaseTemporaryName(m_tempBase, transcriptSuffixes());
    m_tempBaseReserved = false;
    m_transcriptionActive = false;
    emit jobEnded();
    if (m_closeRequested)
        close();
}
