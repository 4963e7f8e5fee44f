#include "app/addsubtitlesmode.h"
#include "app/commandlinemode.h"
#include "app/deviceprobe.h"
#include "app/recordmode.h"
#include "app/runvarundo.h"
#include "app/speakerhelper.h"
#include "app/speedcheckmode.h"
#include "app/varundoapplication.h"
#include "app/voiceactivityhelper.h"
#include "core/pipeline/commandlineoptions.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>

namespace {

// The window or the viewer, under the application object that strips Qt's own options.
int runWindows(VarundoApplication& app, const CommandLineRequest& request) {
    if (request.mode == CommandLineRequest::Mode::View)
        return runViewer(app, request.files);
    return runVarundo(app, StartupOptions(), VarundoApplication::applicationFilePath(), {}, nullptr,
                      request.files);
}

bool wantsWindows(const CommandLineRequest& request) {
    return request.mode == CommandLineRequest::Mode::Window ||
           request.mode == CommandLineRequest::Mode::View;
}

} // namespace

int main(int argc, char** argv) {
    if (isDeviceProbe(argc, argv))
        return runDeviceProbe();
    if (isDeviceListing(argc, argv))
        return runDeviceListing(argc, argv);
    if (isSpeakerHelper(argc, argv))
        return runSpeakerHelper(argc, argv);
    if (isVoiceActivityHelper(argc, argv))
        return runVoiceActivityHelper(argc, argv);

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLineRequest request = parseCommandLine(arguments);

    if (wantsWindows(request)) {
        VarundoApplication app(argc, argv);
        return runWindows(app, request);
    }
    // Qt's own window options (-style, -platform, ...) are taken out by the application
    // object; they are only looked for when the arguments hold such a word.
    if (request.mode == CommandLineRequest::Mode::UsageError && mayHoldWindowOptions(arguments)) {
        VarundoApplication app(argc, argv);
        const CommandLineRequest stripped = parseCommandLine(VarundoApplication::arguments());
        if (wantsWindows(stripped))
            return runWindows(app, stripped);
    }
    if (request.mode == CommandLineRequest::Mode::AddSubtitles) {
        QCoreApplication app(argc, argv);
        return runAddSubtitles(request);
    }
    if (request.mode == CommandLineRequest::Mode::Transcribe) {
        bool laidOut = false;
        {
            QCoreApplication settingsReader(argc, argv);
            laidOut = writesLaidOutDocuments(request);
        }
        if (!laidOut) {
            QCoreApplication app(argc, argv);
            return runCommandLine(request);
        }
        // ODT and PDF are laid out with fonts, which need Qt's GUI module; it runs on its
        // platform without a display. Its start-up warns where no desktop session set the
        // runtime folder, which means nothing to a command-line user.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false"));
        QGuiApplication app(argc, argv);
        QLoggingCategory::setFilterRules(QString());
        return runCommandLine(request);
    }
    if (request.mode == CommandLineRequest::Mode::Record) {
        QCoreApplication app(argc, argv);
        return runRecord(request);
    }
    if (request.mode == CommandLineRequest::Mode::SpeedCheck) {
        QCoreApplication app(argc, argv);
        return runSpeedCheck(request);
    }
    return answerWithoutWindow(request);
}
