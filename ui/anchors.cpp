/*
 * Positions controls from their recorded design rectangles and the parent's growth since the
 * design size. apply() starts from those rectangles, not from the current geometry, so repeated
 * resizes do not drift.
 */
#include "ui/anchors.h"

#include <QWidget>

// The widget is kept as a plain pointer and must outlive later calls of apply().
void AnchorSet::add(QWidget* widget, QRect designRect, int anchors) {
    m_items.append({widget, designRect, anchors});
    widget->setGeometry(designRect);
}

namespace {

// One axis: the start and length of a control for the parent's growth delta.
void anchorAxis(int& start, int& length, int delta, bool nearEdge, bool farEdge) {
    // With delta -30, a length of 100 becomes 70; it stops at zero.
    if (nearEdge && farEdge)
        length = qMax(0, length + delta);
    else if (farEdge)
        start += delta;
}

} // namespace

void AnchorSet::apply(QSize size) const {
    const int dw = size.width() - m_designSize.width();
    const int dh = size.height() - m_designSize.height();
    for (const Item& item : m_items) {
        int x = item.designRect.x();
        int y = item.designRect.y();
        int w = item.designRect.width();
        int h = item.designRect.height();
        anchorAxis(x, w, dw, item.anchors & Left, item.anchors & Right);
        anchorAxis(y, h, dh, item.anchors & Top, item.anchors & Bottom);
        item.widget->setGeometry(x, y, w, h);
    }
}
