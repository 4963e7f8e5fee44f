#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

// Places controls by their design rectangles and keeps them anchored to the edges of their
// parent as it is resized: anchored left and right stretches, right alone follows the right
// edge; likewise top and bottom.
class AnchorSet final {
public:
    enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    explicit AnchorSet(QSize designSize)
        : m_designSize(designSize) {}

    void add(QWidget* widget, QRect designRect, int anchors);
    void apply(QSize size) const;

private:
    struct Item {
        QWidget* widget;
        QRect designRect;
        int anchors;
    };
    QSize m_designSize;
    QList<Item> m_items;
};
