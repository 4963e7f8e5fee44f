#include "app/deviceprobe.h"
#include "app/runvarundo.h"
#include "app/varundoapplication.h"

int main(int argc, char** argv) {
    if (isDeviceProbe(argc, argv))
        return runDeviceProbe();
    VarundoApplication app(argc, argv);
    return runVarundo(app, StartupOptions(), VarundoApplication::applicationFilePath());
}
