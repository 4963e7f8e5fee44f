#include "ui/livecaptionscontroller.h"

#include "platform/audio/audiorecorder.h"
#include "ui/recordingwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>

LiveCaptionsController::LiveCaptionsController(RecordingWindow* window, Chooser chooser,
                                               LoopbackRequestFactory requests,
                                               FreePortFinder freePort)
    : QObject(window)
    , m_window(window)
    , m_chooser(std::move(chooser))
    , m_requests(std::move(requests))
    , m_freePort(std::move(freePort)) {
    connect(window, &RecordingWindow::recordingStarted, this,
            &LiveCaptionsController::recordingStarted);
    connect(window, &RecordingWindow::recordingEnded, this,
            &LiveCaptionsController::recordingEnded);
    connect(window->recorder(), &AudioRecorder::samplesCaptured, this,
            [this](const QByteArray& samples) {
                if (m_captions)
                    m_captions->feed(samples);
            });
}

LiveCaptionsController::~LiveCaptionsController() = default;

void LiveCaptionsController::recordingStarted(const QString& file) {
    m_captions.reset();
    m_cutting.clear();
    showStatus(QString());
    if (!m_window->liveCaptionsBox()->isChecked())
        return;
    const LiveCaptionChoice choice = m_chooser();
    if (!choice.setup) {
        showStatus(choice.reason);
        return;
    }
    auto captions = std::make_unique<LiveCaptions>(*choice.setup, ProcessRunnerFactory{},
                                                   m_requests, m_freePort);
    if (choice.voice)
        captions->cutByVoiceActivity(*choice.voice);
    connect(captions.get(), &LiveCaptions::lineAdded, this, [this](const CaptionLine& line) {
        m_window->captionView()->appendPlainText(captionLineText(line));
    });
    connect(captions.get(), &LiveCaptions::statusChanged, this,
            &LiveCaptionsController::showStatus);
    connect(captions.get(), &LiveCaptions::cuttingChanged, this,
            &LiveCaptionsController::showCutting);
    m_captions = std::make_unique<RecordingCaptions>(std::move(captions), file);
    connect(m_captions.get(), &RecordingCaptions::done, this,
            [this](const QString& draftFile, const QString& failure) {
                if (!failure.isEmpty())
                    showStatus(failure);
                else if (!draftFile.isEmpty())
                    showStatus(tr("The live captions are kept in %1").arg(draftFile));
            });
    m_captions->captions().start();
}

void LiveCaptionsController::recordingEnded() {
    if (m_captions)
        m_captions->recordingEnded();
}

void LiveCaptionsController::showStatus(const QString& status) {
    m_status = status;
    m_window->captionStatusLabel()->setText(m_status.isEmpty() ? m_cutting : m_status);
}

void LiveCaptionsController::showCutting(const QString& cutting) {
    m_cutting = cutting;
    showStatus(m_status);
}
