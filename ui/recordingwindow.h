#pragma once

#include "core/recording/recordingmarks.h"
#include "platform/audio/audiorecorder.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QTimer;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The recording window: an input (microphones, and the system's sound where the sound server
// offers it), a level meter, the time recorded, Record, Pause/Resume and Stop. A recording is
// never lost: it is written as it goes and marked until it is closed, so that a killed
// program's recording is repaired at the next start. When it ends (Stop, closing the window,
// a full disk, an input that went away) the main window loads it, and transcribes it at once
// when "transcribe when the recording stops" is ticked.
//
// Live captions plug in here: liveCaptionsBox() says whether they are wanted, the recorder's
// samplesCaptured() carries the sound as it arrives, captionView() shows their text.
class RecordingWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingWindow)
public:
    struct Hooks {
        // The folder a new recording goes to.
        std::function<QString()> folder;
        // A recording has ended with something in it: load it (and transcribe it).
        std::function<void(const QString& file, bool transcribe)> finished;
        // "transcribe when the recording stops" as it was left, and each change of it.
        bool transcribe = false;
        std::function<void(bool transcribe)> transcribeChanged;
    };

    RecordingWindow(RecordingMarks marks, Hooks hooks, QWidget* parent = nullptr);
    ~RecordingWindow() override;

    // Record, Pause/Resume and Stop.
    void startRecording();
    void togglePause();
    void stopRecording();

    AudioRecorder* recorder() const { return m_recorder; }
    bool isRecording() const { return m_recorder->isRecording(); }
    // Lists the inputs again; the one chosen stays chosen when it is still there.
    void refreshInputs();

    QComboBox* inputBox() const { return m_inputs; }
    QProgressBar* levelMeter() const { return m_level; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    QPushButton* recordButton() const { return m_record; }
    QPushButton* pauseButton() const { return m_pause; }
    QPushButton* stopButton() const { return m_stop; }
    QCheckBox* transcribeBox() const { return m_transcribe; }
    QCheckBox* liveCaptionsBox() const { return m_live; }
    QPlainTextEdit* captionView() const { return m_captions; }
    QLabel* captionStatusLabel() const { return m_captionStatus; }
    QLabel* folderLabel() const { return m_folder; }
    QLabel* messageLabel() const { return m_message; }

signals:
    // A recording into this file has begun.
    void recordingStarted(const QString& file);
    // It has ended; the file holds what was recorded.
    void recordingEnded(const QString& file);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyState();
    void showEnd(AudioRecorder::End how, const QString& why);

    RecordingMarks m_marks;
    Hooks m_hooks;
    AudioRecorder* m_recorder;
    QTimer* m_inputsTimer;
    std::unique_ptr<RecordingMarks::Mark> m_mark;
    QComboBox* m_inputs = nullptr;
    QProgressBar* m_level = nullptr;
    QLabel* m_elapsed = nullptr;
    QPushButton* m_record = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_stop = nullptr;
    QCheckBox* m_transcribe = nullptr;
    QCheckBox* m_live = nullptr;
    QPlainTextEdit* m_captions = nullptr;
    QLabel* m_captionStatus = nullptr;
    QLabel* m_folder = nullptr;
    QLabel* m_message = nullptr;
};
