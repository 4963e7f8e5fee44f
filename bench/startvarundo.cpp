// The program's own start-up, as app/main.cpp does it, with the first-frame probe added.
// Usage: bench-varundo-start APP_FOLDER SETTINGS_FILE
#include "app/startup.h"
#include "app/varundoapplication.h"
#include "firstframe.h"
#include "platform/widgets/widgetdialogs.h"

int main(int argc, char** argv) {
    VarundoApplication app(argc, argv);
    VarundoApplication::setApplicationName(QStringLiteral("Varundo"));
    if (argc != 3)
        return 2;
    FirstFrameProbe probe(1000);

    WidgetDialogs dialogs(nullptr);
    app.setErrorReport(&dialogs);

    StartupOptions options;
    options.workingDirectory = QString::fromLocal8Bit(argv[1]);
    options.executableBaseName = QStringLiteral("varundo");
    options.settingsFile = QString::fromLocal8Bit(argv[2]);
    const std::unique_ptr<VarundoWindows> windows = startVarundo(dialogs, options);
    if (!windows)
        return 1;
    dialogs.setParentWidget(windows->main.get());
    return VarundoApplication::exec();
}
