#include "ui/queuewindow.h"

#include "core/pipeline/mediaqueue.h"
#include "platform/paths.h"
#include "platform/widgets/windowplacement.h"
#include "ui/droppedfiles.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kIdRole = Qt::UserRole;

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

QueueWindow::QueueWindow(MediaQueue& queue, QWidget* owner)
    : QWidget(owner, Qt::Window)
    , m_queue(queue)
    , m_owner(owner) {
    setObjectName(QStringLiteral("QueueWindow"));
    setWindowTitle(QStringLiteral("Queue"));
    setAcceptDrops(true);
    resize(520, 360);

    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("QueueList"));
    list->setHeaderLabels({QStringLiteral("File"), QStringLiteral("State")});
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->header()->setStretchLastSection(true);
    list->setColumnWidth(0, 220);

    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("QueueSummary"));
    buttonAdd = makeButton(this, "ButtonQueueAdd", QStringLiteral("Add files\u2026"));
    buttonRemove = makeButton(this, "ButtonQueueRemove", QStringLiteral("Remove"));
    buttonClear = makeButton(this, "ButtonQueueClear", QStringLiteral("Clear"));
    buttonOpen = makeButton(this, "ButtonQueueOpen", QStringLiteral("Open transcript"));
    buttonClose = makeButton(this, "ButtonQueueClose", QStringLiteral("Close"));
    buttonPause = makeButton(this, "ButtonQueuePause", QStringLiteral("Pause"));
    buttonPause->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {buttonAdd, buttonRemove, buttonClear, buttonOpen, buttonPause})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(buttonClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addWidget(summary);
    layout->addLayout(buttons);

    connect(buttonAdd, &QPushButton::clicked, this, &QueueWindow::addFilesRequested);
    connect(buttonRemove, &QPushButton::clicked, this, &QueueWindow::removeSelected);
    // The summary speaks of the files that Clear takes away.
    connect(buttonClear, &QPushButton::clicked, this, [this] {
        m_queue.clear();
        setSummary(QString());
    });
    connect(buttonOpen, &QPushButton::clicked, this, &QueueWindow::openSelected);
    connect(buttonClose, &QPushButton::clicked, this, &QWidget::hide);
    connect(buttonPause, &QPushButton::clicked, this, &QueueWindow::pauseRequested);
    connect(list, &QTreeWidget::itemSelectionChanged, this, &QueueWindow::selectionChanged);
    connect(list, &QTreeWidget::itemDoubleClicked, this, &QueueWindow::openSelected);
    connect(&queue, &MediaQueue::entryAdded, this, &QueueWindow::entryAdded);
    connect(&queue, &MediaQueue::entryChanged, this, &QueueWindow::entryChanged);
    connect(&queue, &MediaQueue::entryRemoved, this, &QueueWindow::entryRemoved);

    for (const QueueEntry& entry : queue.entries())
        entryAdded(entry.id);
    selectionChanged();
}

void QueueWindow::showBesideOwner() {
    if (!m_placed && m_owner) {
        m_placed = true;
        windowplacement::place(this, m_owner, windowplacement::Where::Beside);
    }
    show();
    raise();
    activateWindow();
}

void QueueWindow::setSummary(const QString& text) {
    summary->setText(text);
}

QTreeWidgetItem* QueueWindow::itemOf(int id) const {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, kIdRole).toInt() == id)
            return list->topLevelItem(i);
    return nullptr;
}

void QueueWindow::entryAdded(int id) {
    const QueueEntry* entry = m_queue.entry(id);
    if (!entry || itemOf(id))
        return;
    auto* item = new QTreeWidgetItem;
    item->setData(0, kIdRole, id);
    item->setText(0, paths::fileName(entry->mediaFile));
    item->setToolTip(0, entry->mediaFile);
    list->insertTopLevelItem(m_queue.indexOf(id), item);
    entryChanged(id);
}

void QueueWindow::entryChanged(int id) {
    const QueueEntry* entry = m_queue.entry(id);
    QTreeWidgetItem* item = itemOf(id);
    if (!entry || !item)
        return;
    item->setText(1, MediaQueue::stateText(*entry));
    item->setToolTip(1, entry->state == QueueEntry::State::Done
                            ? entry->transcripts.join(QLatin1Char('\n'))
                            : item->text(1));
    // One file is transcribed at a time: its state is the button's.
    const bool transcribing = entry->state == QueueEntry::State::Transcribing;
    buttonPause->setEnabled(transcribing);
    buttonPause->setText(transcribing && entry->paused ? QStringLiteral("Resume")
                                                       : QStringLiteral("Pause"));
    selectionChanged();
}

void QueueWindow::entryRemoved(int id) {
    delete itemOf(id);
    selectionChanged();
}

void QueueWindow::removeSelected() {
    for (QTreeWidgetItem* item : list->selectedItems())
        m_queue.remove(item->data(0, kIdRole).toInt());
}

const QueueEntry* QueueWindow::selectedDone() const {
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.size() != 1)
        return nullptr;
    const QueueEntry* entry = m_queue.entry(selected.first()->data(0, kIdRole).toInt());
    if (!entry || entry->state != QueueEntry::State::Done || entry->transcripts.isEmpty())
        return nullptr;
    return entry;
}

void QueueWindow::openSelected() {
    const QueueEntry* entry = selectedDone();
    if (!entry)
        return;
    // The viewer reads subtitles, which carry the times; a plain text only when there is no
    // other.
    QString transcript = entry->transcripts.first();
    for (const QString& file : entry->transcripts)
        if (file.endsWith(QStringLiteral(".srt")) || file.endsWith(QStringLiteral(".vtt"))) {
            transcript = file;
            break;
        }
    emit transcriptRequested(transcript, entry->mediaFile);
}

void QueueWindow::selectionChanged() {
    bool anyWaiting = false;
    for (QTreeWidgetItem* item : list->selectedItems()) {
        const QueueEntry* entry = m_queue.entry(item->data(0, kIdRole).toInt());
        anyWaiting = anyWaiting || (entry && entry->state == QueueEntry::State::Waiting);
    }
    buttonRemove->setEnabled(anyWaiting);
    buttonOpen->setEnabled(selectedDone() != nullptr);
    buttonClear->setEnabled(!m_queue.isEmpty());
}

void QueueWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void QueueWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = droppedPaths(event->mimeData());
    event->acceptProposedAction();
    emit filesDropped(paths);
}
