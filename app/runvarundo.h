#pragma once

#include "ui/formwhisper.h"

#include <functional>

class VarundoApplication;
struct VarundoWindows;

// The whole program after its application object: start-up, then the event loop. Returns
// the exit status (1 after a fatal stop). deviceProbe: the program that lists the graphics
// devices (this one, with its probe argument), started once the first frame is painted; empty:
// none are looked for. started runs then, after the probe's start. dialogs replaces the message
// boxes (tests). files: the media files given on the command line, taken as if dropped.
int runVarundo(VarundoApplication& app, const StartupOptions& options,
               const QString& deviceProbe = QString(),
               const std::function<void(VarundoWindows&)>& started = {}, Dialogs* dialogs = nullptr,
               const QStringList& files = {});

// The transcript viewer on its own, with the transcripts given (none: an empty viewer); it
// needs neither the tools nor the models. Returns the exit status (1 when none could be
// opened).
int runViewer(VarundoApplication& app, const QStringList& transcripts);
