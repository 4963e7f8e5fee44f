#pragma once

#include <QString>

// The desktop's own programs, behind an interface so that tests never start them.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Shows the folder in the desktop's file manager; false when none could be started.
    virtual bool openFolder(const QString& folder) = 0;
};
