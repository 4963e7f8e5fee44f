#include "ui/formwhisper.h"

#include "ui/settingswindow.h"

#include <QThread>

void TFormWhisper::ButtonSettingsClick() {
    // Modal without a nested event loop: the answer arrives through accepted().
    auto* window = new SettingsWindow(m_dialogs, QThread::idealThreadCount(), this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setOptions(recognizerOptions);
    connect(window, &QDialog::accepted, this,
            [this, window] { settingsAccepted(window->options()); });
    window->open();
}

void TFormWhisper::settingsAccepted(const RecognizerOptions& options) {
    recognizerOptions = options;
    if (!recognizeroptions::write(IniConfig, options))
        m_dialogs.message(QStringLiteral("Your settings could not be saved to the file %1")
                              .arg(IniConfig.iniFileName()));
}
