#pragma once

#include <QString>

// Where the tools and the models were found.
struct ToolLocations {
    QString appDir;
    QString whisperExe;
    QString ffmpegExe;
    QString modelsDir; // never ends with a delimiter
};

struct DiscoveryResult {
    ToolLocations tools;
    QString fatalMessage; // empty when everything was found
    bool ok() const { return fatalMessage.isEmpty(); }
};

namespace discoverymessages {
inline QString whisperMissing() {
    return QStringLiteral("Can't find the whisper executable");
}
inline QString ffmpegMissing() {
    return QStringLiteral("Can't find the ffmpeg executable");
}
inline QString modelsDirMissing() {
    return QStringLiteral(
        "Models directory does not exists or it has a wrong name: cannot continue");
}
inline QString noModelFiles() {
    return QStringLiteral(
        "Models directory is empty or model files have the wrong name: cannot continue");
}
} // namespace discoverymessages

// The application directory is the working directory the program was started in, or its
// parent when the working directory holds the marker file <executable base name>.lpi (a
// development layout). Each tool is looked for there, then in its "bin" folder; the models
// folder only there. The first missing piece is reported; later ones are not checked.
DiscoveryResult discoverTools(const QString& workingDirectory, const QString& executableBaseName);

// The converter alone, looked for in the same places; empty when it is not there.
QString findFfmpeg(const QString& workingDirectory, const QString& executableBaseName);
