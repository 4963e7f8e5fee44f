#include "ui/viewer/mediaplayerpanel.h"

#include "core/transcripts/transcripttimes.h"

#include <QAudioOutput>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

constexpr double kSpeeds[] = {0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};

} // namespace

MediaPlayerPanel::MediaPlayerPanel(QWidget* parent)
    : QWidget(parent)
    , m_player(new QMediaPlayer(this))
    , m_audio(new QAudioOutput(this)) {
    m_player->setAudioOutput(m_audio);
    createControls();
    m_player->setVideoOutput(m_video);

    connect(m_player, &QMediaPlayer::positionChanged, this, &MediaPlayerPanel::positionFromPlayer);
    connect(m_player, &QMediaPlayer::durationChanged, this, &MediaPlayerPanel::durationFromPlayer);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &MediaPlayerPanel::statusFromPlayer);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            &MediaPlayerPanel::updatePlayButton);
    connect(m_player, &QMediaPlayer::hasVideoChanged, m_video, &QWidget::setVisible);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& message) {
                setControlsEnabled(false);
                emit mediaFailed(message.isEmpty() ? QStringLiteral("an unknown error") : message);
            });
    connect(m_playButton, &QPushButton::clicked, this, &MediaPlayerPanel::togglePlayPause);
    // While the knob is dragged the player keeps playing; it jumps where the knob is let go.
    connect(m_positionSlider, &QSlider::sliderReleased, this,
            [this] { m_player->setPosition(m_positionSlider->value()); });
    connect(m_positionSlider, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            m_player->setPosition(m_positionSlider->sliderPosition());
    });
    connect(m_speedBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_player->setPlaybackRate(m_speedBox->itemData(index).toDouble());
    });
    connect(m_volumeSlider, &QSlider::valueChanged, this,
            [this](int value) { m_audio->setVolume(float(value) / 100.0f); });
    setControlsEnabled(false);
}

MediaPlayerPanel::~MediaPlayerPanel() {
    // The player stops before its outputs go.
    m_player->stop();
}

void MediaPlayerPanel::createControls() {
    m_video = new QVideoWidget(this);
    m_video->setMinimumHeight(180);
    m_video->hide();
    m_playButton = new QPushButton(QStringLiteral("Play"), this);
    m_playButton->setObjectName(QStringLiteral("ButtonPlay"));
    m_playButton->setToolTip(QStringLiteral("Play or pause (Space)"));
    m_positionSlider = new QSlider(Qt::Horizontal, this);
    m_positionSlider->setObjectName(QStringLiteral("SliderPosition"));
    m_positionSlider->setToolTip(
        QStringLiteral("Position (Ctrl+Left: back 5 seconds, Ctrl+Right: ahead 5 seconds)"));
    m_timeLabel = new QLabel(QStringLiteral("0:00 / 0:00"), this);
    m_timeLabel->setObjectName(QStringLiteral("LabelTime"));
    m_speedBox = new QComboBox(this);
    m_speedBox->setObjectName(QStringLiteral("ComboSpeed"));
    m_speedBox->setToolTip(QStringLiteral("Playback speed"));
    for (double speed : kSpeeds)
        m_speedBox->addItem(QString::number(speed) + QStringLiteral("\u00d7"), speed);
    m_speedBox->setCurrentIndex(2);
    auto* volumeLabel = new QLabel(QStringLiteral("Volume"), this);
    m_volumeSlider = new QSlider(Qt::Horizontal, this);
    m_volumeSlider->setObjectName(QStringLiteral("SliderVolume"));
    m_volumeSlider->setRange(0, 100);
    m_volumeSlider->setValue(100);
    m_volumeSlider->setMaximumWidth(120);
    volumeLabel->setBuddy(m_volumeSlider);

    auto* controls = new QHBoxLayout;
    controls->addWidget(m_playButton);
    controls->addWidget(m_positionSlider, 1);
    controls->addWidget(m_timeLabel);
    controls->addWidget(m_speedBox);
    controls->addWidget(volumeLabel);
    controls->addWidget(m_volumeSlider);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_video, 1);
    layout->addLayout(controls);
}

void MediaPlayerPanel::setMedia(const QString& path) {
    m_path = path;
    m_pendingPosition = -1;
    m_pendingPlay = false;
    m_player->stop();
    m_video->hide();
    setControlsEnabled(false);
    m_player->setSource(path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path));
    updateTime();
}

bool MediaPlayerPanel::canPlay() const {
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    return !m_path.isEmpty() && m_player->error() == QMediaPlayer::NoError &&
           status != QMediaPlayer::NoMedia && status != QMediaPlayer::InvalidMedia &&
           status != QMediaPlayer::LoadingMedia;
}

bool MediaPlayerPanel::isPlaying() const {
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

qint64 MediaPlayerPanel::position() const {
    return m_pendingPosition >= 0 ? m_pendingPosition : m_player->position();
}

void MediaPlayerPanel::playFrom(qint64 positionMs) {
    if (m_path.isEmpty())
        return;
    if (!canPlay()) {
        m_pendingPosition = positionMs;
        m_pendingPlay = true;
        return;
    }
    m_player->setPosition(positionMs);
    m_player->play();
}

void MediaPlayerPanel::togglePlayPause() {
    if (isPlaying())
        m_player->pause();
    else if (canPlay())
        m_player->play();
}

void MediaPlayerPanel::step(qint64 deltaMs) {
    if (!canPlay())
        return;
    const qint64 duration = m_player->duration();
    qint64 target = qMax<qint64>(0, m_player->position() + deltaMs);
    if (duration > 0)
        target = qMin(target, duration);
    m_player->setPosition(target);
}

void MediaPlayerPanel::updatePlayButton() {
    m_playButton->setText(isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

void MediaPlayerPanel::updateTime() {
    m_timeLabel->setText(
        QStringLiteral("%1 / %2").arg(transcripttimes::shortDisplay(m_player->position()),
                                      transcripttimes::shortDisplay(m_player->duration())));
}

void MediaPlayerPanel::positionFromPlayer(qint64 positionMs) {
    if (!m_positionSlider->isSliderDown())
        m_positionSlider->setValue(int(positionMs));
    updateTime();
    emit positionChanged(positionMs);
}

void MediaPlayerPanel::durationFromPlayer(qint64 durationMs) {
    m_positionSlider->setRange(0, int(qMin<qint64>(durationMs, INT_MAX)));
    m_positionSlider->setPageStep(int(kStepMs));
    m_positionSlider->setSingleStep(1000);
    updateTime();
}

void MediaPlayerPanel::statusFromPlayer(QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::InvalidMedia) {
        setControlsEnabled(false);
        return;
    }
    if (status != QMediaPlayer::LoadedMedia || m_path.isEmpty())
        return;
    setControlsEnabled(true);
    if (m_pendingPosition >= 0) {
        m_player->setPosition(m_pendingPosition);
        m_pendingPosition = -1;
    }
    if (m_pendingPlay) {
        m_pendingPlay = false;
        m_player->play();
    }
    emit mediaReady();
}

void MediaPlayerPanel::setControlsEnabled(bool enabled) {
    for (QWidget* control :
         {static_cast<QWidget*>(m_playButton), static_cast<QWidget*>(m_positionSlider),
          static_cast<QWidget*>(m_speedBox)})
        control->setEnabled(enabled);
}
