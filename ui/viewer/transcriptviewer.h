#pragma once

#include "core/pipeline/tooldiscovery.h"
#include "core/transcripts/segmentsearch.h"
#include "core/transcripts/stretchjson.h"
#include "core/transcripts/transcriptset.h"
#include "platform/dialogs.h"
#include "platform/filewatch.h"
#include "platform/processrunner.h"
#include "ui/viewer/segmenttable.h"
#include "ui/viewer/transcribeagaindialog.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QPushButton;

class DiskNotice;
class FindBar;
class MediaPlayerPanel;
class SegmentModel;
class SpeakerBar;
class WordStrip;

// A window to read a transcript against its recording and correct it: the segments as a
// table under a player; a double-click or Enter on a segment plays from its start, and the
// segment being played is marked and kept in view. Saving writes the corrected texts and
// speakers into every transcript file of the job; the media file is only ever read.
class TranscriptViewer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptViewer)
public:
    explicit TranscriptViewer(Dialogs& dialogs, QWidget* parent = nullptr);
    ~TranscriptViewer() override;

    // Opens the transcript at path (.srt or .vtt) with the other formats of its job, and
    // the media file (looked up beside the transcript when mediaPath is empty). Asks first
    // when the open one has unsaved edits. False when nothing was opened.
    bool openTranscript(const QString& path, const QString& mediaPath = QString());
    // Writes the edits; false when nothing or not everything was written.
    bool save();
    // Asks about unsaved edits; true when the window may go on (saved or discarded).
    bool settleUnsavedEdits();

    // Handlers, named after their control and event.
    void ButtonOpenClick();
    void ButtonSaveClick() { save(); }
    void ButtonMediaClick();
    void ButtonFindClick();
    // Reads the transcripts from disk again (after asking, when there are corrections).
    void ButtonReloadClick();
    // Open windows of their own: the corrected text as a document, or into the video.
    void ButtonExportClick();
    void ButtonAddSubtitlesClick();
    // A window of its own: the selected segments' stretch transcribed anew with another model
    // or vocabulary; the new segments replace them as one correction that Undo takes back.
    void ButtonTranscribeAgainClick();
    TranscribeAgainDialog* transcribeAgainDialog() const { return m_again.data(); }
    void ButtonUndoClick() { takeBack(false); }
    void ButtonRedoClick() { takeBack(true); }
    void segmentActivated(const QModelIndex& index);

    const TranscriptSet& transcripts() const { return m_set; }
    QString transcriptPath() const { return m_set.isOpen() ? m_set.primary().path : QString(); }
    bool isModified() const;
    // A segment's text is being edited in place.
    bool isEditing() const;

    // Controls.
    QPushButton* ButtonOpen = nullptr;
    QPushButton* ButtonSave = nullptr;
    QPushButton* ButtonMedia = nullptr;
    QPushButton* ButtonFind = nullptr;
    QPushButton* ButtonUndo = nullptr;
    QPushButton* ButtonRedo = nullptr;
    QPushButton* ButtonExport = nullptr;
    QPushButton* ButtonAddSubtitles = nullptr;
    QPushButton* ButtonTranscribeAgain = nullptr;
    QAction* ActionTranscribeAgain = nullptr; // the same in the segments' context menu
    // The converter for "Add subtitles to the video…"; empty: looked for beside the program,
    // as at start-up.
    QString ffmpegExe;
    // The tools and models for "Transcribe again…" and the settings it reads; empty: found
    // as at start-up, and the program's settings file.
    ToolLocations tools;
    QString settingsFile;
    // The runner of its children; tests give their own.
    ProcessRunnerFactory runnerFactory;
    MediaPlayerPanel* Player = nullptr;
    WordStrip* Words = nullptr;
    FindBar* Find = nullptr;
    SpeakerBar* Speakers = nullptr;
    DiskNotice* Disk = nullptr;
    QLabel* LabelReadingNotes = nullptr;
    QLabel* LabelMedia = nullptr;
    QLabel* LabelStatus = nullptr;
    SegmentTable* TableSegments = nullptr;
    SegmentModel* Segments = nullptr;

    FileOpenDialog OpenTranscriptDialog;
    FileOpenDialog OpenMediaDialog;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void createShortcuts();
    void connectHandlers();
    void updateTitle();
    bool load(const QString& path, const QString& mediaPath);
    void showDiskChanges();
    bool confirmOverDiskChanges();
    void takeBack(bool redo);
    void showStatus(const QString& text);
    void showReadingNotes();
    void showWordTimes();
    void showWords();
    void replaceStretch(const TranscribeAgainDialog::Stretch& stretch, const StretchResult& result);
    // The recognizer's JSON beside the transcript after a save of new segments: a line for
    // the status, empty when there is none to follow them.
    QString bringJsonAlong(const QString& jsonPath, const QList<TranscriptEntry>& saved);
    void textsChanged(int firstRow, int lastRow);
    void setMedia(const QString& path);
    void mediaFailed(const QString& reason);
    void followPosition(qint64 positionMs);
    void findNext(bool backwards);
    void replaceOne();
    void replaceAll();
    void showMatch(const segmentsearch::Match& match);

    Dialogs& m_dialogs;
    TranscriptSet m_set;
    FileWatch m_watch;
    segmentsearch::Match m_match;
    QPointer<TranscribeAgainDialog> m_again;
    // The stretches transcribed again since the last save, for the JSON beside the transcript.
    QList<stretchjson::StretchEdit> m_stretchEdits;
};
