#pragma once

#include "core/pipeline/stretchtranscription.h"
#include "core/pipeline/tooldiscovery.h"
#include "platform/dialogs.h"
#include "platform/processrunner.h"
#include "ui/viewer/jobcontrols.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The viewer's "Transcribe again…": the selected segments' stretch of the recording, widened
// to the pauses around it, transcribed anew with the model and the vocabulary chosen here,
// with the progress and Stop. The viewer stays usable meanwhile; what comes back replaces the
// segments there, and a failure says why and changes nothing.
class TranscribeAgainDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscribeAgainDialog)
public:
    // The segments to transcribe again, as they were when the dialog opened.
    struct Stretch {
        QString transcriptPath;
        QString mediaFile;
        int firstRow = -1;
        int lastRow = -1;
        qint64 firstStartMs = 0;
        qint64 lastEndMs = 0;
        stretchreplace::Range range;
        QString languageCode;
        // Whether the transcript's job translated into English; none when nothing tells.
        std::optional<bool> translated;
        bool diarize = false;
    };

    TranscribeAgainDialog(Dialogs& dialogs, const ToolLocations& tools, const QString& settingsFile,
                          const Stretch& stretch, ProcessRunnerFactory runnerFactory = {},
                          QWidget* parent = nullptr);
    ~TranscribeAgainDialog() override;

    const Stretch& stretch() const { return m_stretch; }
    bool isRunning() const { return m_job->isRunning(); }

    void ButtonStartClick();
    void ButtonStopClick();

    QLabel* LabelStretch = nullptr;
    QComboBox* ComboModel = nullptr;
    QLineEdit* EditVocabulary = nullptr;
    QCheckBox* CheckTranslate = nullptr;
    QLabel* LabelTranslate = nullptr; // says when it is not known whether to translate
    QProgressBar* Progress = nullptr;
    QLabel* LabelStatus = nullptr;
    QPushButton* ButtonStart = nullptr;
    QPushButton* ButtonStop = nullptr;

signals:
    // The stretch's new segments and its JSON, timed from the result's shiftMs in the
    // recording.
    void transcribed(const TranscribeAgainDialog::Stretch& stretch, const StretchResult& result);
    void ended(const StretchResult& result);

protected:
    void reject() override;

private:
    void fillModels(const QString& modelsDir, const QString& savedModel);
    void setRunning(bool running);
    void showProgress(const QString& text, std::optional<int> percent);
    void jobEnded(const StretchResult& result);

    Dialogs& m_dialogs;
    Stretch m_stretch;
    StretchTranscription* m_job = nullptr;
    JobControls* m_controls = nullptr;
};
