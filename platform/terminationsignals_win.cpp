#include "platform/terminationsignals.h"

#include <QMetaObject>

#include <csignal>
#include <windows.h>

// A logout or shutdown reaches a window as a close through the event loop, which Qt already
// delivers. A console program (the command line) gets its Ctrl+C and close events from the
// console, on a thread of the console's own; they are queued to the object's thread.
namespace {

TerminationSignals* g_instance = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (!g_instance)
        return FALSE;
    const int signalNumber = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    QMetaObject::invokeMethod(
        g_instance, [signalNumber] { emit g_instance->requested(signalNumber); },
        Qt::QueuedConnection);
    return TRUE;
}

} // namespace

class TerminationSignals::Watch final {};

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
    , m_watch(new Watch) {
    g_instance = this;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

TerminationSignals::~TerminationSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    g_instance = nullptr;
    delete m_watch;
}
