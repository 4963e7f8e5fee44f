#include "platform/childprocess.h"

#include <QProcess>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace childprocess {

void prepare(QProcess& process, qint64 memoryLimit) {
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([parent, memoryLimit] {
#ifdef Q_OS_LINUX
        // A program killed with SIGKILL runs no clean-up of its own; its children must not
        // run on without it. The parent may have died before this line: then end at once.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
#else
        Q_UNUSED(parent);
#endif
        // The command line ignores SIGPIPE for itself; its children get the usual one back.
        ::signal(SIGPIPE, SIG_DFL);
        if (memoryLimit > 0) {
            rlimit limit{};
            limit.rlim_cur = static_cast<rlim_t>(memoryLimit);
            limit.rlim_max = static_cast<rlim_t>(memoryLimit);
            ::setrlimit(RLIMIT_DATA, &limit);
        }
    });
}

bool askToEnd(QProcess& process) {
    // SIGTERM first, so the child can still flush what it has written.
    process.terminate();
    return true;
}

bool suspend(qint64 processId, bool suspended) {
    return processId > 0 && ::kill(static_cast<pid_t>(processId), suspended ? SIGSTOP : SIGCONT) == 0;
}

bool diedOfIllegalInstruction(int crashCode) {
    return crashCode == SIGILL;
}

} // namespace childprocess
