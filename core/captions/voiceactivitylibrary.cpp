/*
 * Loads three shared libraries from one folder and looks up functions in them by name, filling the
 * class's function pointers. load() runs the steps as one chain that ends at the first failure:
 * the step that failed has put its reason in m_failure, and the pointers after it keep what they
 * held. The pointers may be called only after load() has returned true.
 */
#include "core/captions/voiceactivitylibrary.h"

#include "platform/paths.h"

#include <QDir>

bool VoiceActivityLibrary::open(QLibrary& library, const QString& folder, const QString& name,
                                int version) {
    // The whole file name: QLibrary's own search would stop at the recognizer's executable,
    // "whisper", in the same folder.
    library.setFileName(QDir(folder).filePath(paths::sharedLibraryFileName(name, version)));
    if (library.load())
        return true;
    m_failure = QStringLiteral("%1 could not be loaded: %2").arg(name, library.errorString());
    return false;
}

template <typename Function>
bool VoiceActivityLibrary::resolve(QLibrary& library, Function& target, const char* name) {
    // The address is cast with no check of its type, so the declaration behind each pointer's
    // decltype must match the function in the loaded library.
    target = reinterpret_cast<Function>(library.resolve(name));
    if (!target)
        m_failure =
            QStringLiteral("%1 has no function %2")
                .arg(QDir::toNativeSeparators(library.fileName()), QString::fromLatin1(name));
    return target != nullptr;
}

bool VoiceActivityLibrary::load(const QString& folder) {
    // A repeated call drops the old reason, so failure() speaks of the latest load only.
    m_failure.clear();
    return open(m_ggmlBase, folder, QStringLiteral("ggml-base"), 0) &&
           open(m_ggml, folder, QStringLiteral("ggml"), 0) &&
           open(m_whisper, folder, QStringLiteral("whisper"), 1) &&
           resolve(m_ggml, loadBackends, "ggml_backend_load_all_from_path") &&
           resolve(m_whisper, defaultContextParams, "whisper_vad_default_context_params") &&
           resolve(m_whisper, initFromFile, "whisper_vad_init_from_file_with_params") &&
           resolve(m_whisper, detectSpeech, "whisper_vad_detect_speech_no_reset") &&
           resolve(m_whisper, probabilityCount, "whisper_vad_n_probs") &&
           resolve(m_whisper, probabilities, "whisper_vad_probs") &&
           resolve(m_whisper, freeContext, "whisper_vad_free") &&
           resolve(m_whisper, setLog, "whisper_log_set");
}
