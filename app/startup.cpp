#include "app/startup.h"

#include "ui/formabout.h"

VarundoWindows::~VarundoWindows() {
    // The About window is shown over the main one; it goes first.
    about.reset();
    main.reset();
}

std::unique_ptr<VarundoWindows> startVarundo(Dialogs& dialogs, const StartupOptions& options,
                                             bool show) {
    auto windows = std::make_unique<VarundoWindows>();
    windows->main = std::make_unique<TFormWhisper>(dialogs, options);
    if (!windows->main->FormCreate())
        return nullptr;
    windows->main->restoreSettings();
    windows->about = std::make_unique<TFormAbout>(windows->main.get());
    windows->about->hide();
    windows->main->setAboutWindow(windows->about.get());
    if (show)
        windows->main->showCentred();
    return windows;
}
