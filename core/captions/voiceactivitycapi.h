#pragma once

// The part of whisper.cpp's C API (libwhisper and libggml of version 1.9.1, the recognizer's
// own build, see scripts/build-whisper) that finds speech with the silero voice activity
// model. Written here from the interface of whisper.h and ggml-backend.h at that version; the
// program never links the libraries: VoiceActivityLibrary resolves the functions at run time,
// and these declarations give their types. The struct must match the library's byte for
// byte; the voice activity tests run the real library through them.

extern "C" {

struct whisper_vad_context;

struct whisper_vad_context_params {
    int n_threads;
    bool use_gpu;
    int gpu_device;
};

struct whisper_vad_context_params whisper_vad_default_context_params(void);
struct whisper_vad_context*
whisper_vad_init_from_file_with_params(const char* path_model,
                                       struct whisper_vad_context_params params);
// Keeps the model's memory (its LSTM state) from the call before, as a stream needs;
// whisper_vad_detect_speech starts from a cleared state on every call.
bool whisper_vad_detect_speech_no_reset(struct whisper_vad_context* vctx, const float* samples,
                                        int n_samples);
// One probability per window of the model (512 samples at 16 kHz) of the last call.
int whisper_vad_n_probs(struct whisper_vad_context* vctx);
float* whisper_vad_probs(struct whisper_vad_context* vctx);
void whisper_vad_free(struct whisper_vad_context* ctx);

enum ggml_log_level {
    GGML_LOG_LEVEL_NONE = 0,
    GGML_LOG_LEVEL_DEBUG = 1,
    GGML_LOG_LEVEL_INFO = 2,
    GGML_LOG_LEVEL_WARN = 3,
    GGML_LOG_LEVEL_ERROR = 4,
    GGML_LOG_LEVEL_CONT = 5,
};
typedef void (*ggml_log_callback)(enum ggml_log_level level, const char* text, void* user_data);
// whisper's and ggml's messages (by default several lines on standard error per call).
void whisper_log_set(ggml_log_callback log_callback, void* user_data);

// libggml: the processor back ends are modules of their own, loaded from a folder.
void ggml_backend_load_all_from_path(const char* dir_path);
}
