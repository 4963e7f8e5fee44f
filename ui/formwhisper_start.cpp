#include "ui/formwhisper.h"

#include "core/tooldiscovery.h"
#include "core/version.h"
#include "platform/paths.h"
#include "platform/settingslocation.h"
#include "ui/logpanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QRadioButton>

bool TFormWhisper::FormCreate() {
    IniConfig.setIniFileName(
        m_options.settingsFile.isEmpty()
            ? settingsFilePath(QStringLiteral("Varundo"), QStringLiteral("Varundo.conf"))
            : m_options.settingsFile);
    IniConfig.onRestoringProperties = [this] {
        IniConfigRestoringProperties();
    };
    IniConfig.onRestoreProperties = [this] {
        IniConfigRestoreProperties();
    };

    MemoLog->replaceFirstLine(versionLine());

    fileDropped = false;
    mediaFile.clear();
    wavFile.clear();
    outputBase.clear();

    const QString workingDirectory = m_options.workingDirectory.isEmpty()
                                         ? QDir::toNativeSeparators(QDir::currentPath())
                                         : m_options.workingDirectory;
    const QString baseName =
        m_options.executableBaseName.isEmpty()
            ? paths::fileNameWithoutExtension(QCoreApplication::applicationFilePath())
            : m_options.executableBaseName;
    const DiscoveryResult found = discoverTools(workingDirectory, baseName);
    if (!found.ok()) {
        fatalStop(found.fatalMessage, found.tools.appDir);
        return false;
    }
    appDir = found.tools.appDir;
    whisperExe = found.tools.whisperExe;
    ffmpegExe = found.tools.ffmpegExe;
    modelsDir = found.tools.modelsDir;

    QList<QObject*> radios;
    for (QRadioButton* radio : modelRadios())
        radios.append(radio);
    const auto readCustomFile = [this](const QString& defaultPath) {
        return IniConfig.readString(QStringLiteral("custom model file"), defaultPath);
    };
    if (!buildModelCatalogue(models, modelsDir, radios, readCustomFile, modelKey)) {
        fatalStop(discoverymessages::noModelFiles(), appDir);
        return false;
    }
    m_started = true;
    return true;
}

void TFormWhisper::restoreSettings() {
    if (!m_started)
        return;
    IniConfig.restore();
    recognizerOptions = recognizeroptions::read(IniConfig);
}

void TFormWhisper::fatalStop(const QString& message, const QString& folder) {
    // The fixed message, with a word on where things go.
    QString details;
    if (message == discoverymessages::whisperMissing() ||
        message == discoverymessages::ffmpegMissing())
        details = QStringLiteral("Varundo looks for whisper and ffmpeg in the folder it is "
                                 "started in, %1, and in its bin folder.")
                      .arg(folder);
    else
        details = QStringLiteral("Put GGML model files such as ggml-base.bin into %1; from "
                                 "Varundo's source folder, scripts/download-model base --dir "
                                 "\"%1\" downloads one.")
                      .arg(paths::join(folder, QStringLiteral("models")));
    m_dialogs.messageWithDetails(message, details);
}
