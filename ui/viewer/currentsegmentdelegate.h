#pragma once

#include <QStyledItemDelegate>

// Paints the segment the player is in with a background of its own, apart from the
// selection, so the user sees both where playback is and what they are working on. Its
// editor takes a text of any length.
class CurrentSegmentDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CurrentSegmentDelegate)
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
