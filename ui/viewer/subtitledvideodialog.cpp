#include "ui/viewer/subtitledvideodialog.h"

#include "core/jobs/durationtext.h"
#include "core/pipeline/tooldiscovery.h"
#include "platform/paths.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

SubtitledVideoDialog::SubtitledVideoDialog(Dialogs& dialogs, const QString& ffmpegExe,
                                           const QString& videoPath, Subtitles subtitles,
                                           QWidget* parent)
    : QDialog(parent)
    , m_dialogs(dialogs)
    , m_ffmpegExe(ffmpegExe)
    , m_videoPath(videoPath)
    , m_subtitles(std::move(subtitles)) {
    setWindowTitle(QStringLiteral("Add subtitles to the video"));
    rbTrack = new QRadioButton(
        QStringLiteral("As a subtitle track (nothing re-encoded; players can turn it off)"), this);
    rbTrack->setObjectName(QStringLiteral("rbTrack"));
    rbBurnIn = new QRadioButton(
        QStringLiteral("Burned into the picture (the video is encoded again)"), this);
    rbBurnIn->setObjectName(QStringLiteral("rbBurnIn"));
    auto* group = new QButtonGroup(this);
    group->addButton(rbTrack);
    group->addButton(rbBurnIn);
    // A container without subtitle tracks can only have them burned in.
    const bool takesTrack = !subtitledvideo::trackCodec(videoPath, m_subtitles.extension).isEmpty();
    rbTrack->setEnabled(takesTrack);
    (takesTrack ? rbTrack : rbBurnIn)->setChecked(true);

    LabelOutput = new QLabel(
        QStringLiteral("New file: %1").arg(QDir::toNativeSeparators(outputPath())), this);
    LabelOutput->setObjectName(QStringLiteral("LabelOutput"));
    LabelOutput->setWordWrap(true);
    m_controls = new JobControls(this);
    Progress = m_controls->Progress;
    LabelStatus = m_controls->LabelStatus;
    ButtonStart = m_controls->ButtonStart;
    ButtonStop = m_controls->ButtonStop;
    connect(ButtonStart, &QPushButton::clicked, this, &SubtitledVideoDialog::ButtonStartClick);
    connect(ButtonStop, &QPushButton::clicked, this, &SubtitledVideoDialog::ButtonStopClick);
    connect(m_controls->ButtonClose, &QPushButton::clicked, this, &SubtitledVideoDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rbTrack);
    layout->addWidget(rbBurnIn);
    layout->addWidget(LabelOutput);
    layout->addWidget(m_controls);
    setRunning(false);
    resize(520, sizeHint().height());
}

void SubtitledVideoDialog::openFor(QWidget* parent, Dialogs& dialogs, QString ffmpegExe,
                                   const TranscriptSet& transcripts, const QByteArray& corrected,
                                   bool edited, const QString& videoPath) {
    if (!transcripts.isOpen())
        return;
    if (videoPath.isEmpty()) {
        dialogs.message(QStringLiteral("There is no video to add the subtitles to: choose the "
                                       "recording with Media\u2026"));
        return;
    }
    if (ffmpegExe.isEmpty())
        ffmpegExe = findFfmpeg(ToolSearch::ofThisProgram());
    if (ffmpegExe.isEmpty()) {
        dialogs.message(discoverymessages::ffmpegMissing());
        return;
    }
    const TranscriptSet::File& primary = transcripts.primary();
    Subtitles subtitles;
    subtitles.transcriptPath = primary.path;
    subtitles.corrected = corrected;
    subtitles.extension = QLatin1Char('.') + QFileInfo(primary.path).suffix().toLower();
    subtitles.edited = edited;
    auto* dialog = new SubtitledVideoDialog(dialogs, ffmpegExe, videoPath, subtitles, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

SubtitledVideoDialog::~SubtitledVideoDialog() {
    // A job still running ends with its child, and removes its partial file.
    delete m_job;
}

QString SubtitledVideoDialog::outputPath() const {
    return subtitledvideo::outputFor(m_subtitles.transcriptPath, m_videoPath);
}

subtitledvideo::Mode SubtitledVideoDialog::mode() const {
    return rbBurnIn->isChecked() ? subtitledvideo::Mode::BurnIn : subtitledvideo::Mode::Track;
}

void SubtitledVideoDialog::setRunning(bool running) {
    m_controls->setRunning(running);
    rbTrack->setEnabled(!running &&
                        !subtitledvideo::trackCodec(m_videoPath, m_subtitles.extension).isEmpty());
    rbBurnIn->setEnabled(!running);
}

void SubtitledVideoDialog::ButtonStartClick() {
    if (m_job)
        return;
    const QString output = outputPath();
    if (QFileInfo::exists(output) &&
        !m_dialogs.confirm(windowTitle(),
                           QStringLiteral("%1 exists already. Do you want to replace it?")
                               .arg(QDir::toNativeSeparators(output))))
        return;
    SubtitledVideoRequest request;
    request.ffmpegExe = m_ffmpegExe;
    request.videoPath = m_videoPath;
    request.outputPath = output;
    request.mode = mode();
    request.subtitles = m_subtitles.corrected;
    request.subtitleExtension = m_subtitles.extension;
    // An ASS transcript keeps its styling; it holds the corrections only once they are saved.
    const QString source = subtitledvideo::sourceFor(m_subtitles.transcriptPath, mode(), output);
    QFile ass(source);
    if (source != m_subtitles.transcriptPath && !m_subtitles.edited &&
        ass.open(QIODevice::ReadOnly)) {
        request.subtitles = ass.readAll();
        request.subtitleExtension = QStringLiteral(".ass");
    }
    m_job = new SubtitledVideoJob(request, runnerFactory, this);
    connect(m_job, &SubtitledVideoJob::progressChanged, this, &SubtitledVideoDialog::showProgress);
    connect(m_job, &SubtitledVideoJob::finished, this, &SubtitledVideoDialog::jobEnded);
    Progress->setValue(0);
    LabelStatus->setText(QStringLiteral("Starting ffmpeg\u2026"));
    setRunning(true);
    m_job->start();
}

void SubtitledVideoDialog::ButtonStopClick() {
    if (m_job)
        m_job->stop();
}

void SubtitledVideoDialog::showProgress(const SubtitledVideoProgress& progress) {
    if (progress.percent)
        Progress->setValue(*progress.percent);
    QString text = progress.percent ? QStringLiteral("%1 %").arg(*progress.percent)
                                    : QStringLiteral("Working");
    if (progress.remainingMs)
        text += QStringLiteral(", %1 left").arg(durationText(*progress.remainingMs));
    LabelStatus->setText(text);
}

void SubtitledVideoDialog::jobEnded(const SubtitledVideoResult& result) {
    m_job->deleteLater();
    m_job = nullptr;
    setRunning(false);
    if (result.outcome == SubtitledVideoResult::Outcome::Done)
        Progress->setValue(100);
    LabelStatus->setText(result.text());
    emit ended(result);
}

void SubtitledVideoDialog::reject() {
    // Closing stops the job; the dialog goes once it has ended.
    if (m_job) {
        connect(this, &SubtitledVideoDialog::ended, this, &QDialog::reject,
                Qt::SingleShotConnection);
        m_job->stop();
        return;
    }
    QDialog::reject();
}
