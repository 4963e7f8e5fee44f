#include "core/pipeline/tooldiscovery.h"

#include "platform/filesystem.h"
#include "platform/paths.h"

#include <QDir>

namespace {

QString applicationDirectory(const QString& workingDirectory, const QString& executableBaseName) {
    const QString marker =
        paths::join(workingDirectory, executableBaseName + QStringLiteral(".lpi"));
    if (!filesystem::fileExists(marker))
        return workingDirectory;
    const QString parent =
        QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(QStringLiteral("..")));
    return paths::withTrailingDelimiter(QDir::toNativeSeparators(parent));
}

// The tool directly in the application directory, else in its "bin" folder; empty if neither.
QString findTool(const QString& appDir, const QString& tool) {
    const QString name = paths::executableFileName(tool);
    const QString direct = paths::join(appDir, name);
    if (filesystem::fileExists(direct))
        return direct;
    const QString inBin = paths::join(paths::join(appDir, QStringLiteral("bin")), name);
    if (filesystem::fileExists(inBin))
        return inBin;
    return {};
}

} // namespace

QString findFfmpeg(const QString& workingDirectory, const QString& executableBaseName) {
    return findTool(applicationDirectory(workingDirectory, executableBaseName),
                    QStringLiteral("ffmpeg"));
}

DiscoveryResult discoverTools(const QString& workingDirectory, const QString& executableBaseName) {
    DiscoveryResult result;
    ToolLocations& tools = result.tools;
    tools.appDir = applicationDirectory(workingDirectory, executableBaseName);

    tools.whisperExe = findTool(tools.appDir, QStringLiteral("whisper"));
    if (tools.whisperExe.isEmpty()) {
        result.fatalMessage = discoverymessages::whisperMissing();
        return result;
    }
    tools.ffmpegExe = findTool(tools.appDir, QStringLiteral("ffmpeg"));
    if (tools.ffmpegExe.isEmpty()) {
        result.fatalMessage = discoverymessages::ffmpegMissing();
        return result;
    }
    tools.modelsDir = paths::join(tools.appDir, QStringLiteral("models"));
    if (!filesystem::directoryExists(tools.modelsDir))
        result.fatalMessage = discoverymessages::modelsDirMissing();
    return result;
}
