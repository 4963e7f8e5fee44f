/*
 * Runs a window in which a transcript is read and corrected against its recording. load() fills
 * the transcript set, the segment model, the word strip and the player together; after that,
 * corrections go into the model alone, and save() carries them back to the set and its files.
 * Signals from the model, the file watch and the player refresh the title, the disk notice, the
 * words shown and the marked row. A stretch transcribed again comes back by signal into
 * replaceStretch(), which also notes the edit so that the next save can fit it into the JSON
 * beside the transcript. The current search match is a row number and a place in its text, so code
 * that moves rows has to drop it.
 */
#include "ui/viewer/transcriptviewer.h"

#include "core/jobs/transcriptionoutcome.h"
#include "core/settings/inistore.h"
#include "core/settings/savedchoices.h"
#include "core/transcripts/recognizerjson.h"
#include "core/transcripts/segmentmodel.h"
#include "core/transcripts/stretchreplace.h"
#include "core/transcripts/transcriptmedia.h"
#include "core/transcripts/transcriptorigin.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/settingslocation.h"
#include "ui/viewer/disknotice.h"
#include "ui/viewer/documentexportdialog.h"
#include "ui/viewer/findbar.h"
#include "ui/viewer/mediaplayerpanel.h"
#include "ui/viewer/segmenttable.h"
#include "ui/viewer/subtitledvideodialog.h"
#include "ui/viewer/wordstrip.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

QString fileNames(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths)
        names << paths::fileName(path);
    return names.join(QStringLiteral(", "));
}

} // namespace

TranscriptViewer::TranscriptViewer(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent)
    , m_dialogs(dialogs) {
    setObjectName(QStringLiteral("FormTranscriptViewer"));
    OpenTranscriptDialog.title = QStringLiteral("Open a transcript");
    OpenTranscriptDialog.filter = QStringLiteral("SRT or VTT transcript|*.srt;*.vtt|Any file|*.*");
    OpenTranscriptDialog.defaultExtension = QStringLiteral(".srt");
    OpenMediaDialog.title = QStringLiteral("Choose the recording");
    OpenMediaDialog.filter =
        QStringLiteral("Audio or video file|*.wav;*.mp3;*.m4a;*.webm;*.mp4;*.mpeg4;*.m4v;*.ogg;"
                       "*.opus;*.flac;*.mkv;*.mov|Any file|*.*");
    // The control pointers are null until the controls are made, and both connectHandlers() and
    // updateTitle() use them, so this has to come first.
    createControls();
    createShortcuts();
    connectHandlers();
    updateTitle();
    LabelMedia->setText(QStringLiteral("Open a transcript (SRT or VTT) to read it against its "
                                       "recording."));
}

TranscriptViewer::~TranscriptViewer() = default;

void TranscriptViewer::connectHandlers() {
    connect(ButtonOpen, &QPushButton::clicked, this, &TranscriptViewer::ButtonOpenClick);
    connect(ButtonSave, &QPushButton::clicked, this, &TranscriptViewer::ButtonSaveClick);
    connect(ButtonMedia, &QPushButton::clicked, this, &TranscriptViewer::ButtonMediaClick);
    connect(ButtonFind, &QPushButton::clicked, this, &TranscriptViewer::ButtonFindClick);
    connect(ButtonUndo, &QPushButton::clicked, this, &TranscriptViewer::ButtonUndoClick);
    connect(ButtonRedo, &QPushButton::clicked, this, &TranscriptViewer::ButtonRedoClick);
    connect(ButtonTranscribeAgain, &QPushButton::clicked, this,
            &TranscriptViewer::ButtonTranscribeAgainClick);
    connect(ActionTranscribeAgain, &QAction::triggered, this,
            &TranscriptViewer::ButtonTranscribeAgainClick);
    // updateTitle() also sets whether Undo and Redo are enabled, and that can change while the
    // modified state stays the same, so both signals lead to it.
    connect(Segments, &SegmentModel::historyChanged, this, &TranscriptViewer::updateTitle);
    // The notice words its last sentence by whether there are corrections, so it is written again
    // when that changes and not only when a file does.
    connect(Segments, &SegmentModel::modifiedChanged, this, &TranscriptViewer::showDiskChanges);
    connect(&m_watch, &FileWatch::changed, this, &TranscriptViewer::showDiskChanges);
    connect(Disk, &DiskNotice::reloadRequested, this, &TranscriptViewer::ButtonReloadClick);
    connect(TableSegments, &QTableView::doubleClicked, this, &TranscriptViewer::segmentActivated);
    connect(Segments, &SegmentModel::modifiedChanged, this, &TranscriptViewer::updateTitle);
    connect(Player, &MediaPlayerPanel::positionChanged, this, &TranscriptViewer::followPosition);
    connect(Words, &WordStrip::playFrom, Player, &MediaPlayerPanel::playFrom);
    // In Qt an empty list of roles means that anything may have changed, so it counts as a change
    // of text here.
    connect(Segments, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                // The mark of the segment being played changes no text.
                if (roles.isEmpty() || roles.contains(Qt::EditRole) ||
                    roles.contains(Qt::DisplayRole))
                    textsChanged(first.row(), last.row());
            });
    connect(Player, &MediaPlayerPanel::mediaFailed, this, &TranscriptViewer::mediaFailed);
    connect(Find, &FindBar::findRequested, this, &TranscriptViewer::findNext);
    connect(Find, &FindBar::replaceRequested, this, &TranscriptViewer::replaceOne);
    connect(Find, &FindBar::replaceAllRequested, this, &TranscriptViewer::replaceAll);
    connect(Find, &FindBar::closed, TableSegments, [this] { TableSegments->setFocus(); });
}

// Qt hands out an open editor as the widget of its index. Only the current cell is looked at,
// which is where in-place editing happens.
bool TranscriptViewer::isEditing() const {
    return TableSegments->indexWidget(TableSegments->currentIndex()) != nullptr;
}

bool TranscriptViewer::isModified() const {
    return Segments->isModified();
}

// Choosing to save lets the caller go on only if save() succeeds: a failed save, or a refusal to
// write over changes on disk, holds the window back just as Cancel does.
bool TranscriptViewer::settleUnsavedEdits() {
    if (!isModified())
        return true;
    switch (m_dialogs.askUnsavedChanges(
        QStringLiteral("Unsaved corrections"),
        QStringLiteral("The corrections to %1 have not been saved. Save them?")
            .arg(paths::fileName(transcriptPath())))) {
    case UnsavedChoice::Save:
        return save();
    case UnsavedChoice::Discard:
        return true;
    case UnsavedChoice::Cancel:
        break;
    }
    return false;
}

bool TranscriptViewer::openTranscript(const QString& path, const QString& mediaPath) {
    return settleUnsavedEdits() && load(path, mediaPath);
}

// Reads into a set of its own first, so a transcript that cannot be opened leaves the present one,
// its corrections and its recording untouched. It does not ask about unsaved corrections: the
// callers do that before.
bool TranscriptViewer::load(const QString& path, const QString& mediaPath) {
    TranscriptSet set;
    QString error;
    if (!set.open(path, &error)) {
        m_dialogs.message(QStringLiteral("The transcript cannot be opened: %1").arg(error));
        return false;
    }
    // A stretch being transcribed again belongs to the transcript it was chosen in.
    delete m_again.data();
    m_set = std::move(set);
    // The match and the noted stretches speak of rows and segments of the transcript that was open
    // before, and mean nothing in this one.
    m_match = {};
    m_stretchEdits.clear();
    m_watch.watch(m_set.paths(), {paths::directoryOf(path)});
    // The segments carry their words' times, so that a save that writes the files afresh
    // keeps them.
    QList<TranscriptEntry> segments = m_set.primary().document.entries();
    const QList<QList<TimedWord>> words = m_set.wordTimes();
    // The list of word times can be shorter than the segments, or empty. The rows beyond its end
    // keep what the set gave them.
    for (qsizetype row = 0; row < segments.size() && row < words.size(); ++row)
        segments[row].words = words.at(row);
    Segments->setSegments(segments);
    const int textColumn = Segments->column(SegmentModel::TextColumn);
    // Measured in the table's own font on a sample time, with 16 pixels to spare. Each column left
    // of the text gets this width.
    const int timeWidth =
        TableSegments->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.0000")) + 16;
    for (int column = 0; column < textColumn; ++column)
        TableSegments->setColumnWidth(column, timeWidth);
    TableSegments->setTextColumn(textColumn);
    OpenTranscriptDialog.initialDirectory = paths::directoryOf(path);
    OpenMediaDialog.initialDirectory = OpenTranscriptDialog.initialDirectory;
    showReadingNotes();
    // Counts the rows for the status line, so the model has to hold the new segments by now.
    showWordTimes();
    updateTitle();
    // A path that names no file is treated like an empty one, and the recording is looked up
    // instead. Reload passes the player's present path, so a recording that was moved or removed
    // meanwhile is searched for again.
    const bool mediaGiven = !mediaPath.isEmpty() && QFileInfo(mediaPath).isFile();
    setMedia(mediaGiven ? mediaPath : findMediaForTranscript(m_set.primary().path));
    if (Segments->rowCount() > 0)
        TableSegments->setCurrentIndex(Segments->index(0, textColumn));
    // Also takes away a notice that was still showing for the transcript open before.
    showDiskChanges();
    return true;
}

void TranscriptViewer::ButtonReloadClick() {
    // Without the primary file there is nothing to read again, so the corrections are neither
    // asked about nor given up.
    if (!m_set.isOpen() || !QFileInfo(m_set.primary().path).isFile())
        return;
    if (isModified() &&
        !m_dialogs.confirm(QStringLiteral("Reload the transcript"),
                           QStringLiteral("Read %1 from disk again? Your corrections are lost.")
                               .arg(paths::fileName(transcriptPath()))))
        return;
    // Noted before load(), which makes the first row current. The file may have fewer segments
    // now, so the row is checked against the new count before it is made current again.
    const int row = TableSegments->currentIndex().row();
    if (!load(m_set.primary().path, Player->mediaPath()))
        return;
    if (row >= 0 && row < Segments->rowCount())
        TableSegments->setCurrentIndex(
            Segments->index(row, Segments->column(SegmentModel::TextColumn)));
}

namespace {

// The files of changed that are not among deleted.
QStringList withoutDeleted(QStringList changed, const QStringList& deleted) {
    changed.removeIf([&](const QString& path) { return deleted.contains(path); });
    return changed;
}

// Gives "a.srt was deleted" for one file and "a.srt, a.vtt were deleted" for two.
QString deletedText(const QStringList& deleted) {
    return QStringLiteral("%1 %2 deleted")
        .arg(fileNames(deleted),
             deleted.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"));
}

} // namespace

// What happened on disk to the open transcripts, over the segments: Reload where there is
// something to read again.
void TranscriptViewer::showDiskChanges() {
    const QStringList deleted = m_set.isOpen() ? m_set.deletedFromDisk() : QStringList();
    // A deleted file is taken out of the changed ones so that the notice does not name it twice.
    // With no transcript open both lists are empty, which hides the notice.
    const QStringList changed =
        m_set.isOpen() ? withoutDeleted(m_set.changedOnDisk(), deleted) : QStringList();
    if (changed.isEmpty() && deleted.isEmpty()) {
        Disk->showNotice(QString(), false);
        return;
    }
    QStringList parts;
    if (!changed.isEmpty())
        parts << QStringLiteral("%1 changed on disk").arg(fileNames(changed));
    if (!deleted.isEmpty())
        parts << deletedText(deleted);
    // Reload starts from the primary file, so it is offered as long as that one exists, even if
    // another format is gone. With a.srt as primary and changed, a.vtt deleted and no corrections,
    // the notice reads "a.srt changed on disk; a.vtt was deleted after it was opened here. Reload
    // reads it again."
    const bool canReload = !deleted.contains(m_set.primary().path);
    QString text = parts.join(QStringLiteral("; ")) + QStringLiteral(" after it was opened here.");
    if (isModified())
        text += QStringLiteral(" Saving your corrections asks first.");
    else if (canReload)
        text += QStringLiteral(" Reload reads it again.");
    Disk->showNotice(text, canReload);
}

// Asks the set afresh at the moment of saving and does not rely on the notice being up to date.
// True without a question when the files are as they were.
bool TranscriptViewer::confirmOverDiskChanges() {
    const QStringList deleted = m_set.deletedFromDisk();
    const QStringList changed = withoutDeleted(m_set.changedOnDisk(), deleted);
    if (changed.isEmpty() && deleted.isEmpty())
        return true;
    QStringList sentences;
    if (!changed.isEmpty())
        sentences << QStringLiteral("%1 changed on disk after it was opened here.")
                         .arg(fileNames(changed));
    if (!deleted.isEmpty())
        sentences << deletedText(deleted) + QStringLiteral(" after it was opened here.");
    // When some files changed and others were deleted, the question and the title speak of the
    // changes, while the sentences before name both.
    sentences << (changed.isEmpty() ? QStringLiteral("Save your corrections, writing it again?")
                                    : QStringLiteral("Save your corrections over those changes?"));
    return m_dialogs.confirm(changed.isEmpty() ? QStringLiteral("Transcripts deleted")
                                               : QStringLiteral("Transcripts changed on disk"),
                             sentences.join(QLatin1Char(' ')));
}

// The words' times from a karaoke transcript of the set, and the language the recognizer
// detected, from the JSON transcript beside it.
void TranscriptViewer::showWordTimes() {
    Words->setWords(m_set.wordTimes());
    QString status = QStringLiteral("%1 segments").arg(Segments->rowCount());
    if (Words->hasWords())
        status += QStringLiteral(", with the words' times");
    const QString path = m_set.primary().path;
    // The JSON has the transcript's path with another extension: talk.srt leads to talk.json. When
    // it is absent, or names no language, the status simply leaves the language out.
    QFile json(path.left(path.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".json"));
    if (json.open(QIODevice::ReadOnly))
        if (const QString language = recognizerjson::parse(json.readAll()).language;
            !language.isEmpty())
            status += QStringLiteral("; language: ") + detectedLanguageText(language);
    showStatus(status);
}

// The words of the segments as they are now: an edited text shows none.
void TranscriptViewer::showWords() {
    QList<QList<TimedWord>> words;
    bool any = false;
    for (int row = 0; row < Segments->rowCount(); ++row) {
        const TranscriptEntry& segment = Segments->segment(row);
        // The segment keeps the text its word times belong to, while text(row) is the text as
        // corrected; where they differ the times no longer fit. A list is added for each row, even
        // an empty one, so that the position in the list stays the row number.
        words << (Segments->text(row) == segment.text ? segment.words : QList<TimedWord>());
        any = any || !words.last().isEmpty();
    }
    // If no row has words left, the strip gets an empty list, not a list of empty ones.
    Words->setWords(any ? words : QList<QList<TimedWord>>());
}

// An edited text is no longer what its words' times say.
void TranscriptViewer::textsChanged(int firstRow, int lastRow) {
    for (int row = firstRow; row <= lastRow; ++row)
        Words->textChanged(row, Segments->text(row));
}

void TranscriptViewer::showReadingNotes() {
    const QStringList notes = m_set.readingNotes();
    LabelReadingNotes->setVisible(!notes.isEmpty());
    LabelReadingNotes->setText(
        notes.isEmpty() ? QString()
                        : QStringLiteral("Read what could be read; skipped or amiss: %1.")
                              .arg(notes.join(QStringLiteral(". "))));
}

void TranscriptViewer::setMedia(const QString& path) {
    // An empty path goes to the player too, so that it does not keep the recording of the
    // transcript open before.
    Player->setMedia(path);
    if (path.isEmpty()) {
        LabelMedia->setText(QStringLiteral("No recording was found beside the transcript: the text "
                                           "can be read and edited. Choose the recording with "
                                           "Media\u2026 to play it."));
        return;
    }
    LabelMedia->setText(QStringLiteral("Recording: %1").arg(QDir::toNativeSeparators(path)));
}

// Only the label changes: the segments do not depend on the player, so reading, correcting and
// saving go on without sound.
void TranscriptViewer::mediaFailed(const QString& reason) {
    LabelMedia->setText(QStringLiteral("%1 cannot be played (%2): the text can be read and "
                                       "edited.")
                            .arg(paths::fileName(Player->mediaPath()), reason));
}

void TranscriptViewer::updateTitle() {
    const QString name = m_set.isOpen() ? paths::fileName(m_set.primary().path)
                                        : QStringLiteral("Transcript viewer");
    // Qt shows the [*] as an asterisk while the window is marked modified, and as nothing
    // otherwise, so the mark needs both this placeholder and the call below.
    setWindowTitle(name + QStringLiteral("[*] \u2013 Varundo"));
    setWindowModified(isModified());
    ButtonSave->setEnabled(m_set.isOpen());
    ButtonMedia->setEnabled(m_set.isOpen());
    ButtonFind->setEnabled(m_set.isOpen());
    ButtonUndo->setEnabled(Segments->canUndo());
    ButtonRedo->setEnabled(Segments->canRedo());
    ButtonTranscribeAgain->setEnabled(m_set.isOpen());
    ActionTranscribeAgain->setEnabled(m_set.isOpen());
}

void TranscriptViewer::showStatus(const QString& text) {
    LabelStatus->setText(text);
    // The label may be too narrow for all of it.
    LabelStatus->setToolTip(text);
}

// The model takes the step back or forward and returns the row it touched, which is made current
// so that the user sees what changed. A negative row means that there was no step to take.
void TranscriptViewer::takeBack(bool redo) {
    const int rows = Segments->rowCount();
    const int row = redo ? Segments->redo() : Segments->undo();
    if (row < 0)
        return;
    // Rows came or went: a match found before may point at another segment now.
    if (Segments->rowCount() != rows) {
        m_match = {};
        showWords();
    }
    const QModelIndex index = Segments->index(row, Segments->column(SegmentModel::TextColumn));
    TableSegments->setCurrentIndex(index);
    TableSegments->scrollTo(index);
}

// The steps depend on their order: the open editor is put into the model, disk changes are
// confirmed, the files are written, and only then is the model marked as saved and the JSON
// brought along. Having nothing to save counts as success, so closing or opening another
// transcript can go on.
bool TranscriptViewer::save() {
    if (!m_set.isOpen())
        return false;
    // An editor still open holds the latest text.
    const QModelIndex editing = TableSegments->currentIndex();
    // The texts to write and the modified state both come from the model, so without this step a
    // correction still being typed would be left out of the save.
    if (QWidget* editor = TableSegments->indexWidget(editing))
        TableSegments->itemDelegate()->setModelData(editor, Segments, editing);
    // Without corrections nothing is written: the files on disk stay as they are, newer or
    // gone, and Reload reads them.
    if (!isModified() && !m_set.changedOnDisk().isEmpty()) {
        showStatus(QStringLiteral("Nothing to save"));
        showDiskChanges();
        return true;
    }
    if (!confirmOverDiskChanges()) {
        showStatus(QStringLiteral("Not saved"));
        return false;
    }
    // This and the copy of the earlier segments are taken before m_set.save(), since afterwards
    // the set holds the new segments and the two could no longer be compared.
    const bool resegmented = !m_set.holdsSegments(Segments->segments());
    const QString path = m_set.primary().path;
    const QString json = path.left(path.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".json");
    const QList<TranscriptEntry> saved = m_set.primary().document.entries();
    const TranscriptSet::SaveReport report =
        m_set.save(Segments->segments(), Segments->texts(), Segments->speakers());
    // Some files may already be written here. The model stays modified and the noted stretches are
    // kept, so that another save can try again with everything it needs.
    if (!report.ok()) {
        m_dialogs.message(QStringLiteral("Not every transcript could be saved: %1")
                              .arg(report.failed.join(QStringLiteral("; "))));
        showStatus(report.written.isEmpty()
                       ? QStringLiteral("Not saved")
                       : QStringLiteral("Saved only %1").arg(fileNames(report.written)));
        return false;
    }
    // A text that reads back as other segments (a blank line typed into it, say) makes the
    // table follow the file.
    if (m_set.primary().document.entries().size() == Segments->rowCount())
        Segments->markSaved();
    else
        Segments->setSegments(m_set.primary().document.entries());
    QStringList written = report.written;
    QStringList leftAlone = report.leftAlone;
    // Corrections of text or speakers alone leave the JSON as it is; it is touched only when the
    // segments themselves became others. If it cannot follow, the save still succeeds, and the
    // reason goes into the status behind "not changed".
    if (resegmented && QFileInfo::exists(json)) {
        if (const QString line = bringJsonAlong(json, saved); line.isEmpty())
            written << json;
        else
            leftAlone << line;
    }
    // The noted stretches describe the way from the segments saved before to those saved now. The
    // next save starts from the new ones, so they must not be applied again.
    m_stretchEdits.clear();
    QString status = written.isEmpty() ? QStringLiteral("Nothing to save")
                                       : QStringLiteral("Saved %1").arg(fileNames(written));
    if (!leftAlone.isEmpty())
        status += QStringLiteral("; not changed: ") + leftAlone.join(QStringLiteral("; "));
    showStatus(status);
    updateTitle();
    showDiskChanges();
    return true;
}

// An empty result means that the JSON was rewritten; otherwise the text says why it stayed as it
// was, for the status line. It reads m_stretchEdits, so save() may clear them only after this
// call.
QString TranscriptViewer::bringJsonAlong(const QString& jsonPath,
                                         const QList<TranscriptEntry>& saved) {
    const QString name = paths::fileName(jsonPath);
    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: it could not be read: %2").arg(name, file.errorString());
    // The JSON holds what the recognizer heard, token by token: the stretches' own JSON goes
    // in the place of theirs, and where that cannot be done it stays as it was.
    const std::optional<QByteArray> followed =
        stretchjson::following(file.readAll(), m_stretchEdits, saved, Segments->segments());
    if (!followed)
        return QStringLiteral("%1: it keeps the recognizer's earlier segments and tokens, as "
                              "the new ones could not be fitted into it")
            .arg(name);
    QString error;
    if (!filesystem::writeFileAtomically(jsonPath, *followed, &error))
        return QStringLiteral("%1: it could not be written: %2").arg(name, error);
    return QString();
}

// The file is chosen first and unsaved corrections are asked about in openTranscript(), so backing
// out of the file dialog raises no further question.
void TranscriptViewer::ButtonOpenClick() {
    if (!m_dialogs.openFile(OpenTranscriptDialog))
        return;
    openTranscript(OpenTranscriptDialog.fileName);
}

void TranscriptViewer::ButtonMediaClick() {
    if (!m_set.isOpen() || !m_dialogs.openFile(OpenMediaDialog))
        return;
    const QString chosen = OpenMediaDialog.fileName;
    // The dialog's "Any file" filter lets a transcript be picked as the recording, so one that
    // belongs to the open set is turned away.
    if (m_set.contains(chosen)) {
        m_dialogs.message(QStringLiteral("That is one of the transcripts; choose the recording."));
        return;
    }
    if (!QFileInfo(chosen).isFile()) {
        m_dialogs.message(QStringLiteral("%1 does not exist.").arg(chosen));
        return;
    }
    setMedia(chosen);
}

void TranscriptViewer::ButtonExportClick() {
    // Segments and texts come from the model, so the document holds the corrections even before
    // they are saved.
    DocumentExportDialog::openFor(this, m_dialogs, m_set, Segments->segments(), Segments->texts(),
                                  Player->mediaPath());
}

void TranscriptViewer::ButtonAddSubtitlesClick() {
    // The subtitles are made from the model's present segments and texts, not read from the file
    // on disk; the dialog is also told whether those corrections are still unsaved.
    SubtitledVideoDialog::openFor(this, m_dialogs, ffmpegExe, m_set,
                                  m_set.primaryBytes(Segments->segments(), Segments->texts()),
                                  isModified(), Player->mediaPath());
}

void TranscriptViewer::ButtonTranscribeAgainClick() {
    if (!m_set.isOpen() || Segments->rowCount() == 0)
        return;
    // There is one such window at a time. While it is transcribing it is brought to the front;
    // otherwise it is deleted and a new one is made for the rows selected now.
    if (m_again) {
        if (m_again->isRunning()) {
            m_again->raise();
            m_again->activateWindow();
            return;
        }
        delete m_again.data();
    }
    if (Player->mediaPath().isEmpty()) {
        m_dialogs.message(QStringLiteral("There is no recording to transcribe: choose it with "
                                         "Media\u2026"));
        return;
    }
    // The rows selected, or the current one; rows between two selected ones go with them.
    int first = -1;
    int last = -1;
    // Qt's selectedRows() gives only rows selected across all their columns, so a single selected
    // cell yields nothing here and the current row is used instead.
    QModelIndexList selected = TableSegments->selectionModel()->selectedRows();
    if (selected.isEmpty() && TableSegments->currentIndex().isValid())
        selected << TableSegments->currentIndex();
    // Narrows the selection to its lowest and highest row, in whatever order it arrives: rows 7, 3
    // and 5 give first 3 and last 7, so 4 and 6 are transcribed too.
    for (const QModelIndex& index : selected) {
        first = first < 0 ? index.row() : qMin(first, index.row());
        last = qMax(last, index.row());
    }
    if (first < 0) {
        m_dialogs.message(QStringLiteral("Select the segments to transcribe again."));
        return;
    }
    // Works on a copy: tools found by the search are not kept in the member, so each new window
    // made without given tools searches again.
    ToolLocations found = tools;
    if (found.whisperExe.isEmpty()) {
        const DiscoveryResult discovered = discoverTools(ToolSearch::ofThisProgram());
        if (!discovered.ok()) {
            m_dialogs.message(discovered.fatalMessage);
            return;
        }
        found = discovered.tools;
    }
    const QString settings =
        settingsFile.isEmpty()
            ? settingsFilePath(QStringLiteral("Varundo"), QStringLiteral("Varundo.conf"))
            : settingsFile;
    IniStore store;
    store.setIniFileName(settings);
    TranscribeAgainDialog::Stretch stretch;
    stretch.transcriptPath = m_set.primary().path;
    stretch.mediaFile = Player->mediaPath();
    stretch.firstRow = first;
    stretch.lastRow = last;
    // These two times are how replaceStretch() later recognizes the stretch: the user can go on
    // editing while the transcription runs, and rows may move under it.
    stretch.firstStartMs = Segments->segment(first).startMs;
    stretch.lastEndMs = Segments->segment(last).endMs;
    stretch.range = stretchreplace::widenedToPauses(Segments->segments(), first, last);
    const TranscriptOrigin origin = transcriptorigin::read(stretch.transcriptPath);
    // The language noted with the transcript goes before the one in the saved settings, which
    // serves only when none was noted.
    stretch.languageCode = origin.languageCode.isEmpty() ? readSavedChoices(store).languageCode
                                                         : origin.languageCode;
    stretch.translated = origin.translated;
    // One named speaker anywhere in the transcript is enough, even outside the chosen stretch.
    for (const TranscriptEntry& segment : Segments->segments())
        stretch.diarize = stretch.diarize || !segment.speaker.isEmpty();
    m_again = new TranscribeAgainDialog(m_dialogs, found, settings, stretch, runnerFactory, this);
    // Closing the window deletes it, and the QPointer then becomes null by itself, so m_again is
    // either a living window or nothing.
    m_again->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_again, &TranscribeAgainDialog::transcribed, this, &TranscriptViewer::replaceStretch);
    m_again->show();
}

// The new segments in the place of the stretch's, when those are still where they were.
void TranscriptViewer::replaceStretch(const TranscribeAgainDialog::Stretch& stretch,
                                      const StretchResult& result) {
    const int first = stretch.firstRow;
    const int last = stretch.lastRow;
    // The last row is checked against the row count before any segment is looked up, as the table
    // may have become shorter. Only the path and the outer times are compared, so a text corrected
    // within the stretch meanwhile does not stop the replacement.
    if (!m_set.isOpen() || m_set.primary().path != stretch.transcriptPath ||
        last >= Segments->rowCount() || Segments->segment(first).startMs != stretch.firstStartMs ||
        Segments->segment(last).endMs != stretch.lastEndMs) {
        m_dialogs.message(QStringLiteral("The segments changed while the stretch was transcribed "
                                         "again: nothing was replaced."));
        return;
    }
    const QList<TranscriptEntry> all = stretchreplace::replaced(
        Segments->segments(), first, last, result.segments, result.shiftMs, stretch.range);
    // What is left after taking away the rows outside the stretch is the number of new segments.
    // With 10 rows, a stretch of rows 2 to 4 and 12 segments in the result, that is 12 - (10 - 3)
    // = 5, which take rows 2 to 6. It has to be worked out before replaceRows() changes the row
    // count.
    const int count = int(all.size()) - (Segments->rowCount() - (last - first + 1));
    Segments->replaceRows(first, last, all.mid(first, count));
    // Kept until the next save, when bringJsonAlong() needs the range, the shift and the stretch's
    // own JSON to put its tokens in the place of the earlier ones.
    m_stretchEdits.append(stretchjson::StretchEdit{stretch.range, result.shiftMs, result.json,
                                                   all.mid(first, count)});
    // Rows after the stretch may have moved, so neither the match nor the word strip's lists,
    // which go by row number, can be kept.
    m_match = {};
    showWords();
    // The new transcription may hold no segments at all; the stretch is then just removed, and
    // there is nothing to select.
    if (count > 0) {
        const int textColumn = Segments->column(SegmentModel::TextColumn);
        TableSegments->setCurrentIndex(Segments->index(first, textColumn));
        // Comes after setCurrentIndex(), which sets a selection of its own. The new rows are
        // selected across all columns, so that selectedRows() finds them if the same stretch is to
        // be transcribed once more.
        TableSegments->selectionModel()->select(
            QItemSelection(Segments->index(first, 0),
                           Segments->index(first + count - 1, Segments->columnCount() - 1)),
            QItemSelectionModel::ClearAndSelect);
        TableSegments->scrollTo(Segments->index(first, textColumn));
    }
    showStatus(QStringLiteral("Transcribed again: %1 segments in the place of %2, not saved yet")
                   .arg(count)
                   .arg(last - first + 1));
}

void TranscriptViewer::ButtonFindClick() {
    if (m_set.isOpen())
        Find->open();
}

void TranscriptViewer::segmentActivated(const QModelIndex& index) {
    if (!index.isValid())
        return;
    // A segment may start before zero, so playing begins at 0 then. The row is marked at once,
    // without waiting for the player to report a position.
    const qint64 start = Segments->segment(index.row()).startMs;
    Segments->setCurrentRow(index.row());
    Player->playFrom(qMax<qint64>(0, start));
}

// A negative row means that no segment is at this position. It is passed on all the same, so that
// the mark and the words of the segment before do not stay.
void TranscriptViewer::followPosition(qint64 positionMs) {
    const int row = Segments->rowAt(positionMs);
    Segments->setCurrentRow(row);
    Words->show(row, positionMs);
    // While the user edits, the table stays where it is.
    if (row >= 0 && Player->isPlaying() && !isEditing())
        TableSegments->scrollTo(Segments->index(row, Segments->column(SegmentModel::TextColumn)));
}

void TranscriptViewer::showMatch(const segmentsearch::Match& match) {
    // An invalid match is stored too, so that the next Replace searches first and does not change
    // a place found earlier.
    m_match = match;
    if (!match.isValid()) {
        Find->setResult(QStringLiteral("Not found"));
        return;
    }
    Find->setResult(QString());
    const QModelIndex index =
        Segments->index(match.row, Segments->column(SegmentModel::TextColumn));
    // findNext() goes on from the match only while its row is the current one, so the row has to
    // be made current here.
    TableSegments->setCurrentIndex(index);
    TableSegments->scrollTo(index);
}

void TranscriptViewer::findNext(bool backwards) {
    if (!m_set.isOpen())
        return;
    // A search starts at the segment the user is on.
    segmentsearch::Match from = m_match;
    const int currentRow = TableSegments->currentIndex().row();
    // After a match in row 4, searching again goes on from that match; if the user has moved to
    // row 9 meanwhile, the search starts from {9, 0, 0}.
    if (!from.isValid() || from.row != currentRow)
        from = {currentRow, 0, 0};
    showMatch(segmentsearch::find(Segments->texts(), Find->needle(), from, backwards,
                                  Find->sensitivity()));
}

// Without a match the first press only finds one, so the user sees what will be replaced. The next
// press replaces it and shows the match that replace() hands back, ready for another.
void TranscriptViewer::replaceOne() {
    if (!m_match.isValid()) {
        findNext(false);
        return;
    }
    showMatch(segmentsearch::replace(*Segments, m_match, Find->needle(), Find->replacement(),
                                     Find->sensitivity()));
}

void TranscriptViewer::replaceAll() {
    const int replaced = segmentsearch::replaceAll(*Segments, Find->needle(), Find->replacement(),
                                                   Find->sensitivity());
    // The texts have changed, so a place found before may no longer hold the searched text.
    m_match = {};
    Find->setResult(QStringLiteral("%1 replaced").arg(replaced));
}

void TranscriptViewer::closeEvent(QCloseEvent* event) {
    if (!settleUnsavedEdits()) {
        event->ignore();
        return;
    }
    // By default Qt only hides a closed window, so the recording is taken out of the player
    // explicitly. This waits until the corrections are settled: a cancelled close leaves the
    // player as it was.
    Player->setMedia(QString());
    event->accept();
}

bool TranscriptViewer::eventFilter(QObject* watched, QEvent* event) {
    // Enter on a segment plays it, unless it is being edited.
    if (watched == TableSegments && event->type() == QEvent::KeyPress && !isEditing()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            // With no current row segmentActivated() does nothing, but the key still counts as
            // handled and does not reach the table.
            segmentActivated(TableSegments->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
