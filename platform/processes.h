#pragma once

#include <QtGlobal>

namespace processes {

// True while a process with that id exists (also one of another user); false for 0.
bool isRunning(qint64 processId);

} // namespace processes
