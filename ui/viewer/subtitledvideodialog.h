#pragma once

#include "core/jobs/subtitledvideojob.h"
#include "core/transcripts/transcriptset.h"
#include "platform/dialogs.h"
#include "platform/processrunner.h"
#include "ui/viewer/jobcontrols.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

// The viewer's "Add subtitles to the video…": a new copy of the video beside it with the
// transcript's subtitles, as a subtitle track or burned into the picture, with the progress,
// the time left and Stop. The video itself is never written.
class SubtitledVideoDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubtitledVideoDialog)
public:
    // What the viewer hands over: the transcript's file, its corrected text in its own format,
    // and whether that text differs from the files (then an ASS beside it is out of date).
    struct Subtitles {
        QString transcriptPath;
        QByteArray corrected;
        QString extension; // of the corrected text: ".srt" or ".vtt"
        bool edited = false;
    };

    SubtitledVideoDialog(Dialogs& dialogs, const QString& ffmpegExe, const QString& videoPath,
                         Subtitles subtitles, QWidget* parent = nullptr);
    ~SubtitledVideoDialog() override;

    // Opens the dialog over parent (window-modal, without waiting) for the transcripts, the
    // primary one corrected as the viewer shows it, and the recording; says why instead when there
    // is no recording or no ffmpeg (looked for beside the program when ffmpegExe is empty).
    static void openFor(QWidget* parent, Dialogs& dialogs, QString ffmpegExe,
                        const TranscriptSet& transcripts, const QByteArray& corrected, bool edited,
                        const QString& videoPath);

    void ButtonStartClick();
    void ButtonStopClick();

    // The runner of the ffmpeg job; tests give their own.
    ProcessRunnerFactory runnerFactory;

    QRadioButton* rbTrack = nullptr;
    QRadioButton* rbBurnIn = nullptr;
    QLabel* LabelOutput = nullptr;
    QProgressBar* Progress = nullptr;
    QLabel* LabelStatus = nullptr;
    QPushButton* ButtonStart = nullptr;
    QPushButton* ButtonStop = nullptr;

    bool isRunning() const { return m_job != nullptr; }
    QString outputPath() const;

signals:
    void ended(const SubtitledVideoResult& result);

protected:
    void reject() override;

private:
    subtitledvideo::Mode mode() const;
    void setRunning(bool running);
    void showProgress(const SubtitledVideoProgress& progress);
    void jobEnded(const SubtitledVideoResult& result);

    Dialogs& m_dialogs;
    QString m_ffmpegExe;
    QString m_videoPath;
    Subtitles m_subtitles;
    SubtitledVideoJob* m_job = nullptr;
    JobControls* m_controls = nullptr;
};
