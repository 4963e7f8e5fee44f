#pragma once

#include "core/captions/voiceactivitycapi.h"

#include <QLibrary>
#include <QString>

// whisper.cpp's library (libwhisper, with the libggml it stands on), loaded at run time from
// the recognizer's folder, where the recognizer's build lays it, so that the program starts
// and records without it. Each member points at the library's function of the same name,
// typed by its declaration.
class VoiceActivityLibrary final {
public:
    // Loads the libraries from folder and resolves every function; false with failure() set
    // when one is missing, cannot be loaded or lacks a function. They stay loaded until the
    // process ends (QLibrary does not unload them).
    bool load(const QString& folder);
    QString failure() const { return m_failure; }

    decltype(&whisper_vad_default_context_params) defaultContextParams = nullptr;
    decltype(&whisper_vad_init_from_file_with_params) initFromFile = nullptr;
    decltype(&whisper_vad_detect_speech_no_reset) detectSpeech = nullptr;
    decltype(&whisper_vad_n_probs) probabilityCount = nullptr;
    decltype(&whisper_vad_probs) probabilities = nullptr;
    decltype(&whisper_vad_free) freeContext = nullptr;
    decltype(&whisper_log_set) setLog = nullptr;
    decltype(&ggml_backend_load_all_from_path) loadBackends = nullptr;

private:
    bool open(QLibrary& library, const QString& folder, const QString& name, int version);
    template <typename Function>
    bool resolve(QLibrary& library, Function& target, const char* name);

    // libwhisper finds the libggml it was linked with by name only: loaded first from the
    // same folder, they are the ones it gets.
    QLibrary m_ggmlBase;
    QLibrary m_ggml;
    QLibrary m_whisper;
    QString m_failure;
};
