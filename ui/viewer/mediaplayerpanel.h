#pragma once

#include <QMediaPlayer>
#include <QWidget>

class QAudioOutput;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QVideoWidget;

// The player above the transcript: the picture of a video, play/pause, the position with
// elapsed and total time, the speed and the volume. It only ever reads the media file.
class MediaPlayerPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaPlayerPanel)
public:
    static constexpr qint64 kStepMs = 5000;

    explicit MediaPlayerPanel(QWidget* parent = nullptr);
    ~MediaPlayerPanel() override;

    // An empty path leaves the player without media.
    void setMedia(const QString& path);
    const QString& mediaPath() const { return m_path; }
    bool canPlay() const;
    bool isPlaying() const;
    qint64 position() const;

    void playFrom(qint64 positionMs);
    void togglePlayPause();
    void step(qint64 deltaMs);

    QMediaPlayer* player() const { return m_player; }
    QPushButton* playButton() const { return m_playButton; }
    QSlider* positionSlider() const { return m_positionSlider; }
    QLabel* timeLabel() const { return m_timeLabel; }
    QComboBox* speedBox() const { return m_speedBox; }
    QSlider* volumeSlider() const { return m_volumeSlider; }
    QVideoWidget* videoWidget() const { return m_video; }

signals:
    void positionChanged(qint64 positionMs);
    // The media cannot be played; reason says why, in a few words.
    void mediaFailed(const QString& reason);
    void mediaReady();

private:
    void createControls();
    void updatePlayButton();
    void updateTime();
    void positionFromPlayer(qint64 positionMs);
    void durationFromPlayer(qint64 durationMs);
    void statusFromPlayer(QMediaPlayer::MediaStatus status);
    void setControlsEnabled(bool enabled);

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
    QVideoWidget* m_video = nullptr;
    QPushButton* m_playButton = nullptr;
    QSlider* m_positionSlider = nullptr;
    QLabel* m_timeLabel = nullptr;
    QComboBox* m_speedBox = nullptr;
    QSlider* m_volumeSlider = nullptr;
    QString m_path;
    // Asked for before the media was loaded; applied once it is.
    qint64 m_pendingPosition = -1;
    bool m_pendingPlay = false;
};
