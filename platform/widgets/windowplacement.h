#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Where windows open: never larger than the available area of their screen, with the title
// bar on it, and centred on the window they belong to (or beside it), so that a new window
// neither covers the main window's controls from a corner nor opens off screen.
namespace windowplacement {

enum class Where { Centred, Beside };

// The frame of that size placed on anchor (centred, or beside it: right of it, else left
// of it, else centred), then moved and cut to lie inside available. An empty anchor means
// the middle of available.
QRect placedFrame(QSize frameSize, const QRect& anchor, const QRect& available, Where where);

// Before a window is first shown: its size (and minimum size) cut to the available area of
// the screen of anchor (the primary screen without one), and its position as placedFrame
// gives it.
void place(QWidget* window, const QWidget* anchor, Where where = Where::Centred);

} // namespace windowplacement
