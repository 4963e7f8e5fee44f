#include "app/startup.h"
#include "app/varundoapplication.h"
#include "platform/widgets/widgetdialogs.h"

int main(int argc, char** argv) {
    VarundoApplication app(argc, argv);
    VarundoApplication::setApplicationName(QStringLiteral("Varundo"));

    WidgetDialogs dialogs(nullptr);
    app.setErrorReport(&dialogs);

    const std::unique_ptr<VarundoWindows> windows = startVarundo(dialogs, StartupOptions());
    if (!windows)
        return 1;
    dialogs.setParentWidget(windows->main.get());
    return VarundoApplication::exec();
}
