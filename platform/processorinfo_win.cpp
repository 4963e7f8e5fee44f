#include "platform/processorinfo.h"

#include <QThread>

#include <algorithm>
#include <vector>

#include <windows.h>

namespace processorinfo {

ProcessorFacts current() {
    ProcessorFacts facts;
    // Qt counts the processors of the affinity mask.
    facts.usableProcessors = std::max(1, QThread::idealThreadCount());

    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask))
        return facts;
    DWORD length = 0;
    GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &length);
    std::vector<char> buffer(length);
    auto* first = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (length == 0 || !GetLogicalProcessorInformationEx(RelationProcessorCore, first, &length))
        return facts;
    // One record per physical core; the process mask covers its own processor group.
    int cores = 0;
    for (DWORD offset = 0; offset < length;) {
        const auto* core = reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(
            buffer.data() + offset);
        if (core->Processor.GroupMask[0].Mask & processMask)
            ++cores;
        offset += core->Size;
    }
    if (cores > 0)
        facts.physicalCores = std::min(cores, facts.usableProcessors);
    return facts;
}

// The converter's processor time would count as another program's: Windows adds a child's
// time to its parent's only through a job object, which the runner does not make.
ProcessorTimes times() {
    return {};
}

} // namespace processorinfo
