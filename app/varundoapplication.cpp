/*
 * Catches what event handlers throw before it can unwind through Qt's event loop, reports it, and
 * counts the event as not handled.
 */
#include "app/varundoapplication.h"

#include "platform/dialogs.h"

#include <exception>

VarundoApplication::VarundoApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool VarundoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // Until setErrorReport has been called the pointer is null and nothing is reported.
        if (m_dialogs)
            m_dialogs->errorReport(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        if (m_dialogs)
            m_dialogs->errorReport(QStringLiteral("An unexpected error occurred."));
    }
    return false;
}
