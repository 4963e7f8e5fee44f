#pragma once

#include "ui/formwhisper.h"

class VarundoApplication;

// The whole program after its application object: start-up, then the event loop. Returns
// the exit status (1 after a fatal stop).
int runVarundo(VarundoApplication& app, const StartupOptions& options);
