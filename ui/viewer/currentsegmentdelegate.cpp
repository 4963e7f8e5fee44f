#include "ui/viewer/currentsegmentdelegate.h"

#include "core/transcripts/segmentmodel.h"

#include <QLineEdit>
#include <QPalette>

#include <limits>

void CurrentSegmentDelegate::initStyleOption(QStyleOptionViewItem* option,
                                             const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!index.data(SegmentModel::CurrentRole).toBool())
        return;
    // Half way between the base colour and the highlight: readable in light and dark themes.
    const QColor base = option->palette.color(QPalette::Base);
    const QColor mark = option->palette.color(QPalette::Highlight);
    option->backgroundBrush =
        QColor((base.red() + mark.red()) / 2, (base.green() + mark.green()) / 2,
               (base.blue() + mark.blue()) / 2);
    option->font.setBold(true);
}

QWidget* CurrentSegmentDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // A line editor keeps only 32,767 characters unless told otherwise: confirming it would
    // cut a longer segment.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setMaxLength(std::numeric_limits<int>::max());
    return editor;
}
