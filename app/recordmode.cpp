#include "app/recordmode.h"

#include "app/commandlinemode.h"
#include "app/consolereport.h"
#include "core/captions/captionsetup.h"
#include "core/captions/recordingcaptions.h"
#include "core/jobs/recognizeroptions.h"
#include "core/pipeline/commandlineoptions.h"
#include "core/pipeline/jobplanner.h"
#include "core/pipeline/tooldiscovery.h"
#include "core/recording/recordingmarks.h"
#include "core/settings/inistore.h"
#include "core/settings/savedchoices.h"
#include "platform/audio/audiorecorder.h"
#include "platform/audio/soundinputs.h"
#include "platform/network/loopbackhttp.h"
#include "platform/settingslocation.h"
#include "platform/terminationsignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

void printLine(const QString& text) {
    ConsoleReport::write(stderr, QStringLiteral("varundo: %1\n").arg(text));
}

QString inputList() {
    QStringList labels;
    for (const SoundInput& input : soundInputs())
        labels << QStringLiteral("  ") + input.label();
    return labels.isEmpty() ? QStringLiteral("  (none)") : labels.join(QLatin1Char('\n'));
}

std::optional<SoundInput> chosenInput(const QString& name) {
    if (!name.isEmpty())
        return findSoundInput(name);
    const QList<SoundInput> inputs = soundInputs();
    if (inputs.isEmpty())
        return std::nullopt;
    return inputs.first();
}

// Live captions with the window's saved model and language and the settings' threads and
// voice activity model, as the job after a recording in the window would take them.
LiveCaptionChoice savedLiveCaptionChoice() {
    const DiscoveryResult found = discoverTools(ToolSearch::ofThisProgram());
    if (!found.ok())
        return {std::nullopt, found.fatalMessage, std::nullopt};
    IniStore settings;
    settings.setIniFileName(
        settingsFilePath(QStringLiteral("Varundo"), QStringLiteral("Varundo.conf")));
    const SavedChoices saved = readSavedChoices(settings);
    const RecognizerOptions options = recognizeroptions::read(settings);
    const QString modelsDir = found.tools.modelsDir;
    return liveCaptionSetup(
        found.tools.whisperExe,
        JobPlanner::modelFileFor(saved.modelKey, saved.customModelFile, modelsDir),
        saved.languageCode, options.threads, recognizeroptions::vadModelPath(modelsDir),
        options.voiceActivityDetection);
}

// Prints each caption line on standard output as it comes, the captions' state on standard
// error; null when they cannot start (which is said).
std::unique_ptr<RecordingCaptions> startLiveCaptions(const QString& file) {
    const LiveCaptionChoice choice = savedLiveCaptionChoice();
    if (!choice.setup) {
        printLine(QStringLiteral("no live captions: %1").arg(choice.reason));
        return nullptr;
    }
    auto live = std::make_unique<LiveCaptions>(*choice.setup, ProcessRunnerFactory{},
                                               loopbackRequestFactory(), freeLoopbackPort);
    if (choice.voice)
        live->cutByVoiceActivity(*choice.voice);
    QObject::connect(live.get(), &LiveCaptions::lineAdded, live.get(), [](const CaptionLine& line) {
        ConsoleReport::write(stdout, captionLineText(line) + QLatin1Char('\n'));
    });
    const auto printStatus = [](const QString& status) {
        if (!status.isEmpty())
            printLine(status);
    };
    QObject::connect(live.get(), &LiveCaptions::statusChanged, live.get(), printStatus);
    QObject::connect(live.get(), &LiveCaptions::cuttingChanged, live.get(), printStatus);
    live->start();
    auto captions = std::make_unique<RecordingCaptions>(std::move(live), file);
    QObject::connect(captions.get(), &RecordingCaptions::done, captions.get(),
                     [](const QString& draft, const QString& failure) {
                         if (!failure.isEmpty())
                             printLine(failure);
                         else if (!draft.isEmpty())
                             printLine(
                                 QStringLiteral("the live captions are kept in %1").arg(draft));
                     });
    return captions;
}

} // namespace

int runRecord(const CommandLineRequest& request) {
    const RecordingMarks marks = RecordingMarks::besideSettings(
        settingsFilePath(QStringLiteral("Varundo"), QStringLiteral("Varundo.conf")));
    for (const QString& line : marks.repairInterrupted())
        printLine(line);

    const QString file =
        QDir::toNativeSeparators(QFileInfo(request.files.first()).absoluteFilePath());
    if (QFileInfo::exists(file)) {
        printLine(QStringLiteral("%1 exists already: give the name of a new file").arg(file));
        return exitstatus::kFailed;
    }
    const std::optional<SoundInput> input = chosenInput(request.device);
    if (!input) {
        printLine(request.device.isEmpty()
                      ? QStringLiteral("there is no input to record from")
                      : QStringLiteral("there is no input \"%1\"; the inputs are:\n%2")
                            .arg(request.device, inputList()));
        return exitstatus::kFailed;
    }

    QString why;
    std::unique_ptr<RecordingMarks::Mark> mark = marks.mark(file, &why);
    if (!mark)
        printLine(
            QStringLiteral("a recording cut short could not be repaired later (%1)").arg(why));
    AudioRecorder recorder;
    std::unique_ptr<RecordingCaptions> captions;
    if (request.live) {
        captions = startLiveCaptions(file);
        if (captions)
            QObject::connect(&recorder, &AudioRecorder::samplesCaptured, captions.get(),
                             &RecordingCaptions::feed);
    }
    if (!recorder.start(*input, file)) {
        printLine(QStringLiteral("the recording did not start: %1").arg(recorder.errorString()));
        return exitstatus::kFailed;
    }
    printLine(QStringLiteral("recording %1 into %2; Ctrl-C stops").arg(input->label(), file));

    int status = exitstatus::kSucceeded;
    // Told to end, the program does not wait for the last words' captions.
    bool endNow = false;
    QObject::connect(&recorder, &AudioRecorder::ended, &recorder,
                     [&](AudioRecorder::End how, const QString& reason) {
                         printLine(AudioRecorder::endText(how, reason, input->label(), file,
                                                          recorder.recordedMs()));
                         status = how == AudioRecorder::End::Stopped ? exitstatus::kSucceeded
                                                                     : exitstatus::kFailed;
                         mark.reset();
                         if (!captions || endNow) {
                             captions.reset();
                             QCoreApplication::exit(status);
                             return;
                         }
                         QObject::connect(captions.get(), &RecordingCaptions::done, &recorder,
                                          [&status] { QCoreApplication::exit(status); });
                         captions->recordingEnded();
                     });
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::requested, &recorder, [&] {
        endNow = true;
        if (recorder.isRecording())
            recorder.stop();
        else
            QCoreApplication::exit(status);
    });
    // The time recorded, not the clock: the sound server may take a moment to send the first
    // samples.
    if (const std::optional<qint64> duration = request.durationMs)
        QObject::connect(&recorder, &AudioRecorder::recordedChanged, &recorder,
                         [&recorder, duration](qint64 ms) {
                             if (ms >= *duration)
                                 recorder.stop();
                         });
    QCoreApplication::exec();
    return status;
}
