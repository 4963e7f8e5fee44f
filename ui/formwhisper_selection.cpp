#include "ui/formwhisper.h"

#include "platform/filesystem.h"
#include "platform/paths.h"
#include "ui/statuspanels.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {

constexpr int kModelPanel = 1;
constexpr int kLanguagePanel = 2;

// "Model: my.model (custom)" for D:\models\my.model.bin: only the last extension goes.
QString customModelPanelText(const QString& path) {
    return QStringLiteral("Model: ") + paths::fileNameWithoutExtension(path) +
           QStringLiteral(" (custom)");
}

} // namespace

void TFormWhisper::rbModelClick() {
    for (int i = 0; i < models.count(); ++i) {
        const QObject* radio = models.model(i).radioButton;
        if (radio && radio->property("checked").toBool()) {
            modelKey = models.key(i);
            StatusBar->setPanelText(kModelPanel, QStringLiteral("Model: ") + modelKey);
        }
    }
}

void TFormWhisper::rbModelCustomClick() {
    OpenCustomModelDialog.initialDirectory =
        IniConfig.readString(QStringLiteral("custom model directory"), QString());
    if (m_dialogs.openFile(OpenCustomModelDialog)) {
        const QString chosen = QDir::toNativeSeparators(OpenCustomModelDialog.fileName);
        if (filesystem::fileExists(chosen)) {
            modelKey = customModelKey();
            models[customModelKey()].fileName = chosen;
            modelFile = chosen;
            IniConfig.setStoredValue(QStringLiteral("custom model directory"),
                                     paths::directoryOf(chosen));
            StatusBar->setPanelText(kModelPanel, customModelPanelText(chosen));
        }
    }
    // Back to the model selected before the click when nothing usable was chosen.
    if (models.contains(modelKey))
        if (auto* radio = qobject_cast<QRadioButton*>(models[modelKey].radioButton.data()))
            radio->setChecked(true);
}

void TFormWhisper::rbLangClick() {
    if (QRadioButton* selected = getSelectedRadioButton(RadioGroupLanguage))
        StatusBar->setPanelText(kLanguagePanel, QStringLiteral("Language: ") + selected->text());
}

QRadioButton* TFormWhisper::getSelectedRadioButton(QGroupBox* group) const {
    for (QObject* child : group->children())
        if (auto* radio = qobject_cast<QRadioButton*>(child); radio && radio->isChecked())
            return radio;
    return nullptr;
}

QRadioButton* TFormWhisper::getRadioButtonByCaption(QGroupBox* group,
                                                    const QString& caption) const {
    for (QObject* child : group->children())
        if (auto* radio = qobject_cast<QRadioButton*>(child); radio && radio->text() == caption)
            return radio;
    return nullptr;
}

namespace {

// Unchecks the radio, then checks it, so that its handler runs exactly once even when it was
// checked already (a checked radio of an exclusive group refuses to be unchecked directly).
void uncheckThenCheck(QRadioButton* radio) {
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    radio->setAutoExclusive(true);
    radio->setChecked(true);
}

} // namespace

void TFormWhisper::IniConfigRestoreProperties() {
    OpenCustomModelDialog.initialDirectory =
        IniConfig.readString(QStringLiteral("custom model directory"), QString());
    OpenMediaDialog.initialDirectory =
        IniConfig.readString(QStringLiteral("media file directory"), QString());
    cbTxt->setChecked(IniConfig.readBoolean(QStringLiteral("txt output"), true));
    cbSrt->setChecked(IniConfig.readBoolean(QStringLiteral("srt output"), true));
    cbVtt->setChecked(IniConfig.readBoolean(QStringLiteral("vtt output"), true));

    if (QRadioButton* language = getRadioButtonByCaption(
            RadioGroupLanguage,
            IniConfig.readString(QStringLiteral("language"), QStringLiteral("Italian"))))
        uncheckThenCheck(language);

    QRadioButton* model =
        getRadioButtonByCaption(RadioGroupModel, IniConfig.readString(QStringLiteral("model type"),
                                                                      QStringLiteral("Base")));
    if (!model)
        return;
    if (model != rbModelCustom) {
        uncheckThenCheck(model);
        return;
    }
    const QString stored = IniConfig.readString(QStringLiteral("custom model file"), QString());
    if (!filesystem::fileExists(stored))
        return;
    modelFile = stored;
    modelKey = customModelKey();
    StatusBar->setPanelText(kModelPanel, customModelPanelText(stored));
    // Checked without its handler, which would open the custom model dialog.
    const QSignalBlocker blocker(rbModelCustom);
    rbModelCustom->setChecked(true);
}
