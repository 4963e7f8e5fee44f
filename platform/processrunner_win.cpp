#include "platform/childprocess.h"

#include <QProcess>

#include <windows.h>

#include <tlhelp32.h>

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

bool suspend(qint64 processId, bool suspended) {
    // Windows has no call that stops a process: each of its threads is suspended.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    bool any = false;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != static_cast<DWORD>(processId))
            continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        if (!thread)
            continue;
        const DWORD result = suspended ? SuspendThread(thread) : ResumeThread(thread);
        any = any || result != static_cast<DWORD>(-1);
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return any;
}

bool diedOfIllegalInstruction(int crashCode) {
    return static_cast<DWORD>(crashCode) == static_cast<DWORD>(STATUS_ILLEGAL_INSTRUCTION);
}

} // namespace childprocess
