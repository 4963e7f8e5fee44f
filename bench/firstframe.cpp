/*
 * Times a program's first painted frame from inside the program. An event filter on the
 * application notices the first paint of a widget, a zero timer takes the time after it, and a
 * second timer leaves the idle period before the figures are printed and the program quits.
 */
#include "firstframe.h"

#include "measure.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

FirstFrameProbe::FirstFrameProbe(int idleMs, QObject* parent)
    : QObject(parent)
    , m_idleMs(idleMs) {
    // The application object must exist already; a filter on it sees the events of the widgets
    // too.
    QCoreApplication::instance()->installEventFilter(this);
}

bool FirstFrameProbe::eventFilter(QObject* watched, QEvent* event) {
    if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
        m_seen = true;
        // Runs once the whole repaint of which this is the first part, and its flush to the
        // screen, have returned to the event loop.
        QTimer::singleShot(0, this, &FirstFrameProbe::framePainted);
    }
    // The event is only watched and goes on to its receiver.
    return QObject::eventFilter(watched, event);
}

void FirstFrameProbe::framePainted() {
    m_shownNs = measure::monotonicNs();
    QTimer::singleShot(m_idleMs, this, &FirstFrameProbe::report);
}

void FirstFrameProbe::devicesKnown() {
    m_devicesNs = measure::monotonicNs();
}

void FirstFrameProbe::report() {
    std::printf("shown_ns=%lld\npeak_kb=%lld\nresident_kb=%lld\ndevices_ns=%lld\n",
                static_cast<long long>(m_shownNs),
                static_cast<long long>(measure::peakResidentKb()),
                static_cast<long long>(measure::residentKb()), static_cast<long long>(m_devicesNs));
    std::fflush(stdout);
    QCoreApplication::quit();
}
