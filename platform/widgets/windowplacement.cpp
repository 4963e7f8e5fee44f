#include "platform/widgets/windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace windowplacement {

namespace {

constexpr int kGap = 8;

QRect besideOrCentred(QSize size, const QRect& anchor, const QRect& available) {
    QRect frame(QPoint(), size);
    frame.moveTop(anchor.top());
    frame.moveLeft(anchor.right() + 1 + kGap);
    if (frame.right() <= available.right())
        return frame;
    frame.moveRight(anchor.left() - 1 - kGap);
    if (frame.left() >= available.left())
        return frame;
    frame.moveCenter(anchor.center());
    return frame;
}

// The decoration the window system adds around the client area. Creating the platform
// window first lets those that know it before the window is shown say so; otherwise a title
// bar is assumed.
QSize decoration(QWidget* window) {
    window->winId();
    const QWindow* handle = window->windowHandle();
    const QMargins margins = handle ? handle->frameMargins() : QMargins();
    if (margins.top() > 0)
        return {margins.left() + margins.right(), margins.top() + margins.bottom()};
    return {0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window)};
}

} // namespace

QRect placedFrame(QSize frameSize, const QRect& anchor, const QRect& available, Where where) {
    const QSize size = frameSize.boundedTo(available.size());
    QRect frame(QPoint(), size);
    if (!anchor.isValid())
        frame.moveCenter(available.center());
    else if (where == Where::Beside)
        frame = besideOrCentred(size, anchor, available);
    else
        frame.moveCenter(anchor.center());
    // Inside the available area, the top left corner (the title bar) first.
    frame.moveRight(qMin(frame.right(), available.right()));
    frame.moveBottom(qMin(frame.bottom(), available.bottom()));
    frame.moveLeft(qMax(frame.left(), available.left()));
    frame.moveTop(qMax(frame.top(), available.top()));
    return frame;
}

void place(QWidget* window, const QWidget* anchor, Where where) {
    const QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!window || !screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize extra = decoration(window);
    const QSize room = (available.size() - extra).expandedTo(QSize(1, 1));
    // The smallest size the layout allows must fit too, or the window would grow back.
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    window->resize(window->size().boundedTo(room));
    const QRect anchorFrame = anchor ? anchor->frameGeometry() : QRect();
    const QRect frame = placedFrame(window->size() + extra, anchorFrame, available, where);
    // For a window, move() places the frame.
    window->move(frame.topLeft());
}

} // namespace windowplacement
