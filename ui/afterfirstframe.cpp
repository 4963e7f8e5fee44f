#include "ui/afterfirstframe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <utility>

namespace {

// Watches the application's events until the first paint of a widget, then goes.
class FirstFrameWatch final : public QObject {
public:
    explicit FirstFrameWatch(std::function<void()> work)
        : QObject(QCoreApplication::instance())
        , m_work(std::move(work)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
            m_seen = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // The first turn of the event loop ends the repaint, of which this is the first
            // part, and flushes it to the screen; the work runs in the turn after.
            QTimer::singleShot(0, this, [this] {
                QTimer::singleShot(0, this, [this] {
                    m_work();
                    deleteLater();
                });
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_work;
    bool m_seen = false;
};

} // namespace

void runAfterFirstFrame(std::function<void()> work) {
    new FirstFrameWatch(std::move(work));
}
