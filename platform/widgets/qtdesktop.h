#pragma once

#include "platform/desktop.h"

// The desktop through QDesktopServices.
class QtDesktop final : public Desktop {
public:
    bool openFolder(const QString& folder) override;
};
