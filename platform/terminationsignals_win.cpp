#include "platform/terminationsignals.h"

// On Windows a logout or shutdown reaches the window as a close through the event loop, which
// Qt already delivers; nothing more to watch.
class TerminationSignals::Watch final {};

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
    , m_watch(new Watch) {}

TerminationSignals::~TerminationSignals() {
    delete m_watch;
}
