#pragma once

#include <QPoint>
#include <QTableView>

// The viewer's table of segments. Editing a text starts from the whole row: F2 edits the
// current row's text whatever cell is current, and the editor opens with the cursor at the
// end of the text, or where the user clicked, never with the whole text selected (a
// keystroke would then replace the segment).
class SegmentTable final : public QTableView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SegmentTable)
public:
    explicit SegmentTable(QWidget* parent = nullptr);

    // The column the editor opens in (the model's text column).
    void setTextColumn(int column) { m_textColumn = column; }
    // Edits the text of row (the current row when -1, else the first).
    void editText(int row = -1);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    void placeCursor(QWidget* editor);

    int m_textColumn = 0;
    // Where the click that asked for a delayed edit landed, in viewport coordinates.
    QPoint m_clickPoint;
    bool m_clickPending = false;
};
