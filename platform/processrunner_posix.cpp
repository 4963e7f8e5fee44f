#include "platform/childprocess.h"

#include <QProcess>

namespace childprocess {

void prepare(QProcess&) {}

bool askToEnd(QProcess& process) {
    // SIGTERM first, so the child can still flush what it has written.
    process.terminate();
    return true;
}

} // namespace childprocess
