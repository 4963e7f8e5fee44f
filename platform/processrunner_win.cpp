#include "platform/childprocess.h"

#include <QProcess>

#include <windows.h>

namespace childprocess {

// A job object could hold both the memory limit and the end with this program; the recognizer
// runs without them here.
void prepare(QProcess& process, qint64 memoryLimit) {
    Q_UNUSED(memoryLimit);
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* arguments) { arguments->flags |= CREATE_NO_WINDOW; });
}

bool askToEnd(QProcess& process) {
    // A console program has no window to receive WM_CLOSE, so only a kill ends it.
    process.kill();
    return false;
}

bool diedOfIllegalInstruction(int crashCode) {
    return static_cast<DWORD>(crashCode) == static_cast<DWORD>(STATUS_ILLEGAL_INSTRUCTION);
}

} // namespace childprocess
