#include "platform/processes.h"

#include <cerrno>
#include <csignal>

namespace processes {

bool isRunning(qint64 processId) {
    if (processId <= 0 || processId != qint64(pid_t(processId)))
        return false;
    // Signal 0 only asks whether the process exists; EPERM means it does, as someone else's.
    return ::kill(pid_t(processId), 0) == 0 || errno == EPERM;
}

} // namespace processes
