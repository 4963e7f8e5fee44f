#pragma once

#include <QtGlobal>

namespace systemmemory {

// The machine's physical memory in bytes; 0 when the system does not say.
qint64 physicalBytes();

} // namespace systemmemory
