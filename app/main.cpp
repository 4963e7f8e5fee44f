#include "app/runvarundo.h"
#include "app/varundoapplication.h"

int main(int argc, char** argv) {
    VarundoApplication app(argc, argv);
    return runVarundo(app, StartupOptions());
}
