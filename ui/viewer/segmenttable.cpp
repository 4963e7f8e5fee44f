#include "ui/viewer/segmenttable.h"

#include <QLineEdit>
#include <QMouseEvent>

SegmentTable::SegmentTable(QWidget* parent)
    : QTableView(parent) {}

void SegmentTable::editText(int row) {
    if (!model() || model()->rowCount() == 0)
        return;
    if (row < 0)
        row = qMax(currentIndex().row(), 0);
    const QModelIndex index = model()->index(row, m_textColumn);
    if (indexWidget(index))
        return;
    setCurrentIndex(index);
    scrollTo(index);
    m_clickPending = false;
    edit(index, EditKeyPressed, nullptr);
}

bool SegmentTable::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // A click on the selected text opens the editor only after the double-click interval;
    // that later call comes without the click, so its place is kept here.
    if (trigger == SelectedClicked && event && event->type() == QEvent::MouseButtonRelease) {
        m_clickPoint = static_cast<QMouseEvent*>(event)->position().toPoint();
        m_clickPending = true;
    } else if (trigger != AllEditTriggers || event) {
        m_clickPending = false;
    }
    QWidget* before = indexWidget(index);
    const bool editing = QTableView::edit(index, trigger, event);
    QWidget* editor = indexWidget(index);
    if (editing && editor && editor != before)
        placeCursor(editor);
    return editing;
}

void SegmentTable::placeCursor(QWidget* editor) {
    QWidget* focus = editor;
    while (focus->focusProxy())
        focus = focus->focusProxy();
    auto* line = qobject_cast<QLineEdit*>(focus);
    if (!line)
        return;
    int position = int(line->text().size());
    if (m_clickPending && line->geometry().contains(m_clickPoint))
        position = line->cursorPositionAt(line->mapFrom(viewport(), m_clickPoint));
    m_clickPending = false;
    line->deselect();
    line->setCursorPosition(position);
}
