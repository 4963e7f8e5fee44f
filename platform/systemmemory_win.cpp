#include "platform/systemmemory.h"

#include <windows.h>

namespace systemmemory {

qint64 physicalBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return qint64(status.ullTotalPhys);
}

} // namespace systemmemory
