#pragma once

#include "core/captions/captionserver.h"
#include "core/captions/voiceactivitysource.h"

#include <QString>

#include <optional>

// The live recognizer lies beside the recognizer, whose libraries it runs on:
// whisper-server in whisper's folder.
QString captionServerBeside(const QString& whisperExe);

// What live captions are started with, or why they cannot start.
struct LiveCaptionChoice {
    std::optional<CaptionServerSetup> setup;
    QString reason;
    // Cutting at the pauses the voice activity model finds; none without the model.
    std::optional<VoiceActivitySetup> voice;
};

// From the recognizer found, the job's model and language code, the thread setting (0: the
// server's own choice), the voice activity model of the models folder and whether silence is
// skipped. The model missing, or no whisper-server beside the recognizer, is a reason. When
// the voice activity model is there it cuts the chunks, run by helperProgram (empty: this
// program) on the library beside the recognizer; with skipSilence the server also leaves out
// what is no speech inside each chunk.
LiveCaptionChoice liveCaptionSetup(const QString& whisperExe, const QString& modelFile,
                                   const QString& language, int threads,
                                   const QString& vadModelFile, bool skipSilence,
                                   const QString& helperProgram = QString());
