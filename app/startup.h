#pragma once

#include "ui/formwhisper.h"

#include <memory>

class TFormAbout;

// The two windows of a started program.
struct VarundoWindows {
    std::unique_ptr<TFormWhisper> main;
    std::unique_ptr<TFormAbout> about;
    ~VarundoWindows();
};

// Start-up in its fixed order: window, create handler (tools, catalogue), settings restore,
// the About window hidden, the main window shown centred. Null after a fatal stop, whose
// message has been shown; no window was shown then.
std::unique_ptr<VarundoWindows> startVarundo(Dialogs& dialogs, const StartupOptions& options,
                                             bool show = true);
