#pragma once

#include <QWidget>

class MediaQueue;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct QueueEntry;

// The queue of media files in a window of its own, beside the main window: one row per
// file with its state. The user adds files, removes waiting ones and clears the list; the
// list stays until cleared.
class QueueWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QueueWindow)
public:
    QueueWindow(MediaQueue& queue, QWidget* owner);

    // Shows the window beside the owner (right of it when the screen has room, else left)
    // the first time, and brings it to the front.
    void showBesideOwner();
    // The summary line under the list.
    void setSummary(const QString& text);

    QTreeWidget* list = nullptr;
    QPushButton* buttonAdd = nullptr;
    QPushButton* buttonRemove = nullptr;
    QPushButton* buttonClear = nullptr;
    QPushButton* buttonOpen = nullptr;
    // Pauses the file being transcribed, or lets it go on; enabled while one is.
    QPushButton* buttonPause = nullptr;
    QPushButton* buttonClose = nullptr;
    QLabel* summary = nullptr;

signals:
    void addFilesRequested();
    void pauseRequested();
    void filesDropped(const QStringList& paths);
    // A done file's transcript is to be shown, with its recording.
    void transcriptRequested(const QString& transcriptFile, const QString& mediaFile);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QTreeWidgetItem* itemOf(int id) const;
    void entryAdded(int id);
    void entryChanged(int id);
    void entryRemoved(int id);
    void removeSelected();
    void openSelected();
    void selectionChanged();
    // The selected entry when it is done and has transcripts; null otherwise.
    const QueueEntry* selectedDone() const;

    MediaQueue& m_queue;
    QWidget* m_owner;
    bool m_placed = false;
};
