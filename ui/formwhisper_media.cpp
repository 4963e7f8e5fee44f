#include "ui/formwhisper.h"

#include "core/conversionjob.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/tempnames.h"
#include "ui/logpanel.h"
#include "ui/statuspanels.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kRefusalShownMs = 3000;

QString busyText() {
    return QStringLiteral("Please wait until the current job has ended");
}
QString wavPrefix() {
    return QStringLiteral("whsp");
}
QString wavSuffix() {
    return QStringLiteral(".out.wav");
}

} // namespace

bool TFormWhisper::isBusy() const {
    return (m_conversion && m_conversion->isRunning()) || m_transcriptionActive;
}

bool TFormWhisper::refuseWhileBusy() {
    if (!isBusy())
        return false;
    // The refusal shows for a moment; then the panel tells again what is running.
    const QString running = StatusBar->panelText(0);
    setStatusText(busyText());
    QTimer::singleShot(kRefusalShownMs, this, [this, running] {
        if (StatusBar->panelText(0) == busyText())
            setStatusText(running);
    });
    return true;
}

void TFormWhisper::FormDropFiles(const QStringList& fileNames) {
    if (fileNames.isEmpty() || refuseWhileBusy())
        return;
    fileDropped = true;
    OpenMediaDialog.fileName = fileNames.first();
    ButtonLoadClick();
}

void TFormWhisper::ButtonLoadClick() {
    if (refuseWhileBusy())
        return;
    OpenMediaDialog.initialDirectory =
        IniConfig.readString(QStringLiteral("media file directory"), QString());
    if (fileDropped) {
        fileDropped = false;
    } else if (!m_dialogs.openFile(OpenMediaDialog)) {
        if (mediaFile.isEmpty() || EditFileName->text() != mediaFile) {
            m_dialogs.message(QStringLiteral("No file selected"));
            ButtonTranscribe->setEnabled(false);
        }
        return;
    }
    const QString chosen =
        OpenMediaDialog.fileName.isEmpty()
            ? QString()
            : QDir::toNativeSeparators(QFileInfo(OpenMediaDialog.fileName).absoluteFilePath());
    if (!filesystem::fileExists(chosen))
        return;
    const QString mediaDirectory = paths::directoryOf(chosen);
    if (!filesystem::isDirectoryWritable(mediaDirectory)) {
        m_dialogs.message(QStringLiteral("The folder containing your media file is not writable"));
        ButtonTranscribe->setEnabled(false);
        return;
    }
    if (mediaFile.isEmpty())
        MemoLog->clearLog();
    mediaFile = chosen;
    IniConfig.setStoredValue(QStringLiteral("media file directory"), mediaDirectory);
    outputBase = paths::outputBase(mediaFile);
    releaseWav();

    // The name is taken on disk, so no other job or instance can write the same WAV; a
    // leftover WAV of a crashed run under a name now ours would stop the converter.
    const QString temporaryDirectory = tempnames::temporaryDirectory();
    m_wavReservation = tempnames::reserveTemporaryName(temporaryDirectory, wavPrefix());
    const QString base = m_wavReservation.isEmpty()
                             ? tempnames::uniqueTemporaryName(temporaryDirectory, wavPrefix())
                             : m_wavReservation;
    wavFile = base + wavSuffix();
    filesystem::deleteFile(wavFile);

    EditFileName->setText(mediaFile);
    setStatusText(QStringLiteral("Media file is being converted..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    startConversion();
}

void TFormWhisper::startConversion() {
    // Nothing may start on the WAV while the converter writes it.
    m_loadWasEnabled = ButtonLoad->isEnabled();
    m_transcribeWasEnabled = ButtonTranscribe->isEnabled();
    ButtonLoad->setEnabled(false);
    ButtonTranscribe->setEnabled(false);

    m_conversion = new ConversionJob(this);
    connect(m_conversion, &ConversionJob::finished, this,
            [this](bool converted) { conversionEnded(converted, QString()); });
    connect(m_conversion, &ConversionJob::failedToStart, this,
            [this](const QString& message) { conversionEnded(false, message); });
    m_conversion->start(ffmpegExe, mediaFile, wavFile);
}

void TFormWhisper::stopConversion() {
    if (m_conversion)
        m_conversion->stop();
}

void TFormWhisper::conversionEnded(bool converted, const QString& startFailure) {
    QApplication::restoreOverrideCursor();
    ButtonLoad->setEnabled(m_loadWasEnabled);
    ButtonTranscribe->setEnabled(m_transcribeWasEnabled);
    m_conversion->deleteLater();
    m_conversion = nullptr;

    if (converted) {
        setStatusText(QStringLiteral("File has been converted"));
        ButtonTranscribe->setEnabled(true);
        appendLog(QStringLiteral("Media file \"") + paths::fileName(mediaFile) +
                  QStringLiteral("\" is ready to be transcribed."));
    } else {
        ButtonTranscribe->setEnabled(false);
        // The panel keeps the text of the load, also when a refused request wrote over it.
        setStatusText(QStringLiteral("Media file is being converted..."));
        // A conversion stopped because the window is closing is no failure to report.
        if (!m_closeRequested)
            m_dialogs.message(QStringLiteral("Unable to convert that file"));
    }
    if (!startFailure.isEmpty() && !m_closeRequested)
        m_dialogs.errorReport(startFailure);
    emit jobEnded();
    if (m_closeRequested)
        close();
}

void TFormWhisper::releaseWav() {
    if (!wavFile.isEmpty() && filesystem::fileExists(wavFile))
        filesystem::deleteFile(wavFile);
    if (!m_wavReservation.isEmpty())
        tempnames::releaseTemporaryName(m_wavReservation);
    m_wavReservation.clear();
}

void TFormWhisper::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFormWhisper::dropEvent(QDropEvent* event) {
    QStringList fileNames;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            fileNames.append(QDir::toNativeSeparators(url.toLocalFile()));
    event->acceptProposedAction();
    FormDropFiles(fileNames);
}
