#include "ui/recordingwindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/recording/recordingplace.h"

namespace {

QString clockText(qint64 ms) {
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

RecordingWindow::RecordingWindow(RecordingMarks marks, Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_marks(std::move(marks))
    , m_hooks(std::move(hooks))
    , m_recorder(new AudioRecorder(this))
    , m_inputsTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("RecordingWindow"));
    setWindowTitle(QStringLiteral("Record"));

    m_inputs = new QComboBox(this);
    m_inputs->setObjectName(QStringLiteral("InputBox"));
    m_level = new QProgressBar(this);
    m_level->setObjectName(QStringLiteral("LevelMeter"));
    m_level->setRange(0, 100);
    m_level->setTextVisible(false);
    m_elapsed = new QLabel(clockText(0), this);
    m_elapsed->setObjectName(QStringLiteral("ElapsedLabel"));
    auto* levelRow = new QHBoxLayout;
    levelRow->addWidget(m_level, 1);
    levelRow->addWidget(m_elapsed);

    m_record = new QPushButton(QStringLiteral("Record"), this);
    m_pause = new QPushButton(QStringLiteral("Pause"), this);
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_record);
    buttons->addWidget(m_pause);
    buttons->addWidget(m_stop);
    buttons->addStretch(1);

    m_transcribe = new QCheckBox(QStringLiteral("transcribe when the recording stops"), this);
    m_transcribe->setChecked(m_hooks.transcribe);
    connect(m_transcribe, &QCheckBox::toggled, this, [this](bool on) {
        if (m_hooks.transcribeChanged)
            m_hooks.transcribeChanged(on);
    });
    m_live = new QCheckBox(QStringLiteral("Live captions"), this);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(m_transcribe);
    boxes->addWidget(m_live);
    boxes->addStretch(1);

    m_captions = new QPlainTextEdit(this);
    m_captions->setObjectName(QStringLiteral("CaptionView"));
    m_captions->setReadOnly(true);
    m_captions->setPlaceholderText(QStringLiteral("Live captions show here while recording."));
    // How the captions are doing: starting, "catching up…", why there are none, the draft.
    m_captionStatus = new QLabel(this);
    m_captionStatus->setObjectName(QStringLiteral("CaptionStatus"));
    m_captionStatus->setWordWrap(true);
    m_captionStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_folder = new QLabel(this);
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Input:"), m_inputs);
    form->addRow(QStringLiteral("Level:"), levelRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addLayout(boxes);
    layout->addWidget(m_captions, 1);
    layout->addWidget(m_captionStatus);
    layout->addWidget(m_folder);
    layout->addWidget(m_message);
    resize(560, 420);

    connect(m_record, &QPushButton::clicked, this, &RecordingWindow::startRecording);
    connect(m_pause, &QPushButton::clicked, this, &RecordingWindow::togglePause);
    connect(m_stop, &QPushButton::clicked, this, &RecordingWindow::stopRecording);
    // Qt 6.4 does not tell when inputs come or go; the list is looked at while it is shown.
    m_inputsTimer->setInterval(2000);
    connect(m_inputsTimer, &QTimer::timeout, this, [this] {
        if (isVisible() && !isRecording())
            refreshInputs();
    });
    m_inputsTimer->start();
    connect(m_recorder, &AudioRecorder::levelChanged, this,
            [this](double peak) { m_level->setValue(qRound(peak * 100)); });
    connect(m_recorder, &AudioRecorder::recordedChanged, this,
            [this](qint64 ms) { m_elapsed->setText(clockText(ms)); });
    connect(m_recorder, &AudioRecorder::ended, this, &RecordingWindow::showEnd);
    refreshInputs();
    applyState();
}

RecordingWindow::~RecordingWindow() {
    // The recorder goes with the window; its file is closed before the mark goes.
    delete m_recorder;
    m_recorder = nullptr;
}

void RecordingWindow::refreshInputs() {
    QStringList labels;
    QList<QByteArray> ids;
    const QList<SoundInput> inputs = soundInputs();
    for (const SoundInput& input : inputs) {
        labels << input.label();
        ids << input.id;
    }
    QStringList shown;
    for (int i = 0; i < m_inputs->count(); ++i)
        shown << m_inputs->itemText(i);
    if (shown == labels)
        return;
    const QByteArray chosen = m_inputs->currentData().toByteArray();
    const QSignalBlocker blocker(m_inputs);
    m_inputs->clear();
    for (int i = 0; i < labels.size(); ++i)
        m_inputs->addItem(labels.at(i), ids.at(i));
    if (const int row = m_inputs->findData(chosen); row >= 0)
        m_inputs->setCurrentIndex(row);
    applyState();
}

void RecordingWindow::showEvent(QShowEvent* event) {
    if (m_hooks.folder)
        m_folder->setText(QStringLiteral("Recordings go to %1").arg(m_hooks.folder()));
    QWidget::showEvent(event);
}

void RecordingWindow::startRecording() {
    if (isRecording())
        return;
    const QByteArray id = m_inputs->currentData().toByteArray();
    std::optional<SoundInput> input;
    for (const SoundInput& candidate : soundInputs())
        if (candidate.id == id)
            input = candidate;
    if (!input) {
        m_message->setText(QStringLiteral("Choose an input to record from."));
        return;
    }
    const QString folder = m_hooks.folder ? m_hooks.folder() : QDir::currentPath();
    m_folder->setText(QStringLiteral("Recordings go to %1").arg(folder));
    if (!QDir().mkpath(folder)) {
        m_message->setText(QStringLiteral("The folder %1 cannot be made: choose another output "
                                          "folder in \"Settings\u2026\".")
                               .arg(folder));
        return;
    }
    const QString file = recordingplace::newFile(folder, QDateTime::currentDateTime());
    QString why;
    m_mark = m_marks.mark(file, &why);
    if (!m_recorder->start(*input, file)) {
        m_mark.reset();
        m_message->setText(
            QStringLiteral("The recording did not start: %1").arg(m_recorder->errorString()));
        return;
    }
    m_captions->clear();
    m_message->setText(
        m_mark ? QStringLiteral("Recording into %1").arg(file)
               : QStringLiteral("Recording into %1 (it could not be marked for a repair after "
                                "a crash: %2)")
                     .arg(file, why));
    applyState();
    emit recordingStarted(file);
}

void RecordingWindow::togglePause() {
    m_recorder->setPaused(!m_recorder->isPaused());
    applyState();
}

void RecordingWindow::stopRecording() {
    m_recorder->stop();
}

void RecordingWindow::showEnd(AudioRecorder::End how, const QString& why) {
    const QString file = m_recorder->path();
    m_mark.reset();
    m_message->setText(AudioRecorder::endText(how, why, m_recorder->input().label(), file,
                                              m_recorder->recordedMs()));
    applyState();
    emit recordingEnded(file);
    if (m_recorder->recordedMs() > 0 && m_hooks.finished)
        m_hooks.finished(file, m_transcribe->isChecked());
}

void RecordingWindow::applyState() {
    const bool recording = m_recorder && m_recorder->isRecording();
    m_inputs->setEnabled(!recording);
    m_record->setEnabled(!recording && m_inputs->count() > 0);
    m_pause->setEnabled(recording);
    m_pause->setText(recording && m_recorder->isPaused() ? QStringLiteral("Resume")
                                                         : QStringLiteral("Pause"));
    m_stop->setEnabled(recording);
    if (!recording)
        m_level->setValue(0);
}

void RecordingWindow::closeEvent(QCloseEvent* event) {
    // Closing ends the recording as Stop does: nothing recorded is lost.
    stopRecording();
    QWidget::closeEvent(event);
}
