#include "ui/formwhisper.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QRadioButton>

void TFormWhisper::closeEvent(QCloseEvent* event) {
    // A running child is stopped first; the window closes once it has ended, so that no
    // child outlives the window and the WAV it reads can be deleted.
    if (isBusy()) {
        event->ignore();
        if (!m_closeRequested) {
            m_closeRequested = true;
            ButtonStopTranscribingClick();
            if (m_conversion)
                stopConversion();
        }
        return;
    }
    FormClose();
    event->accept();
}

void TFormWhisper::FormClose() {
    if (!m_started)
        return;
    // Each write reaches the file on its own; after the first failure the rest would fail
    // the same way, so the user is told once and the close goes on.
    bool saved = true;
    const auto write = [&](const QString& key, const QString& value) {
        saved = saved && IniConfig.writeString(key, value);
    };
    if (QRadioButton* language = getSelectedRadioButton(RadioGroupLanguage))
        write(QStringLiteral("language"), language->text());
    if (QRadioButton* model = getSelectedRadioButton(RadioGroupModel)) {
        write(QStringLiteral("model type"), model->text());
        write(QStringLiteral("custom model file"), model == rbModelCustom ? modelFile : QString());
    }
    saved = saved && IniConfig.writeBoolean(QStringLiteral("srt output"), cbSrt->isChecked());
    saved = saved && IniConfig.writeBoolean(QStringLiteral("vtt output"), cbVtt->isChecked());
    saved = saved && IniConfig.writeBoolean(QStringLiteral("txt output"), cbTxt->isChecked());
    saved = saved && IniConfig.save();
    if (!saved)
        m_dialogs.message(QStringLiteral("Your settings could not be saved to the file %1")
                              .arg(IniConfig.iniFileName()));
    releaseWav();
    m_started = false;
}
