#include "app/runvarundo.h"

#include "app/startup.h"
#include "app/varundoapplication.h"
#include "platform/terminationsignals.h"
#include "platform/widgets/widgetdialogs.h"

#include <QDialog>
#include <QFile>
#include <QTimer>

namespace {

// A logout, a shutdown or kill: the program closes as if the user had closed its window, so
// that the children are stopped, the settings saved and the temporary files removed. An open
// dialog is answered as if cancelled first.
void closeOnRequest(TFormWhisper* form) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
    form->close();
}

} // namespace

int runVarundo(VarundoApplication& app, const StartupOptions& options, const QString& deviceProbe,
               const std::function<void(VarundoWindows&)>& started) {
    WidgetDialogs dialogs(nullptr);
    app.setErrorReport(&dialogs);

    const std::unique_ptr<VarundoWindows> windows = startVarundo(dialogs, options);
    if (!windows)
        return 1;
    dialogs.setParentWidget(windows->main.get());
    startDeviceDiscovery(*windows, deviceProbe);
    if (started)
        started(*windows);
    TFormWhisper* form = windows->main.get();
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::requested, form,
                     [form] { closeOnRequest(form); });

    // Tests learn that the main window is up when this file appears.
    if (const QString ready = qEnvironmentVariable("VARUNDO_READY_FILE"); !ready.isEmpty()) {
        QFile file(ready);
        (void)file.open(QIODevice::WriteOnly);
    }

    // A file given by the desktop's "Open with" is loaded as if it had been dropped.
    const QStringList arguments = VarundoApplication::arguments();
    if (arguments.size() > 1) {
        const QString file = arguments.at(1);
        QTimer::singleShot(0, form, [form, file] { form->FormDropFiles({file}); });
    }
    const int status = VarundoApplication::exec();
    app.setErrorReport(nullptr);
    return status;
}
