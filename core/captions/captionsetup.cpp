#include "core/captions/captionsetup.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QFileInfo>

QString captionServerBeside(const QString& whisperExe) {
    const QString folder = QFileInfo(whisperExe).absolutePath();
    return paths::join(folder, paths::executableFileName(QStringLiteral("whisper-server")));
}

LiveCaptionChoice liveCaptionSetup(const QString& whisperExe, const QString& modelFile,
                                   const QString& language, int threads,
                                   const QString& vadModelFile, bool skipSilence,
                                   const QString& helperProgram) {
    LiveCaptionChoice choice;
    const QString server = captionServerBeside(whisperExe);
    if (!QFileInfo(server).isExecutable()) {
        choice.reason = QCoreApplication::translate("LiveCaptions",
                                                    "Live captions need %1 beside the recognizer")
                            .arg(server);
        return choice;
    }
    if (!QFileInfo(modelFile).isFile()) {
        choice.reason =
            QCoreApplication::translate("LiveCaptions", "Live captions need the model %1")
                .arg(QFileInfo(modelFile).fileName());
        return choice;
    }
    CaptionServerSetup setup;
    setup.program = server;
    setup.modelFile = modelFile;
    setup.language = language.isEmpty() ? QStringLiteral("auto") : language;
    setup.threads = threads;
    if (QFileInfo(vadModelFile).isFile()) {
        if (skipSilence)
            setup.vadModelFile = vadModelFile;
        choice.voice = VoiceActivitySetup{
            helperProgram.isEmpty() ? QCoreApplication::applicationFilePath() : helperProgram,
            vadModelFile, QFileInfo(whisperExe).absolutePath()};
    }
    choice.setup = setup;
    return choice;
}
