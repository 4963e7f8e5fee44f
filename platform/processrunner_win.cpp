#include "platform/childprocess.h"

#include <QProcess>

#include <windows.h>

namespace childprocess {

void prepare(QProcess& process) {
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* arguments) { arguments->flags |= CREATE_NO_WINDOW; });
}

bool askToEnd(QProcess& process) {
    // A console program has no window to receive WM_CLOSE, so only a kill ends it.
    process.kill();
    return false;
}

} // namespace childprocess
