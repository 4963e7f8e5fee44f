#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

// Asks the window to close from inside the event loop and runs the application until it
// quits, as after a user's close; a guard ends a loop that would never quit with code 1.
// closedAtOnce tells whether the first close was accepted right away.
inline int closeAndRunUntilQuit(QWidget* window, bool& closedAtOnce, int guardMs = 60000) {
    closedAtOnce = true;
    QTimer::singleShot(0, window, [&closedAtOnce, window] { closedAtOnce = window->close(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, window, [] { QCoreApplication::exit(1); });
    guard.start(guardMs);
    return QApplication::exec();
}
