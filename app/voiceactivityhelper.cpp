/*
 * Runs the voice activity model as a separate process that answers on standard output. After the
 * library, its back ends and the model have loaded, it prints a ready line, then reads fixed
 * windows of 16-bit samples from standard input and prints one probability line for each. The end
 * of the input ends it normally; a failed write or a window the model rejects ends it with status
 * 1.
 */
#include "app/voiceactivityhelper.h"

#include "core/captions/voiceactivitylibrary.h"
#include "core/captions/voiceactivitylines.h"
#include "platform/console.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <vector>

namespace {

bool printLine(std::FILE* stream, const QByteArray& line) {
    const QByteArray bytes = line + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    // Output to a pipe is held in a buffer, so without the flush the reader would wait for a line
    // already written. A failed flush returns false, which ends the main loop.
    return std::fflush(stream) == 0;
}

int fail(const QString& reason) {
    printLine(stderr, QStringLiteral("varundo: %1").arg(reason).toUtf8());
    return 1;
}

void quiet(ggml_log_level, const char*, void*) {}

// Reads a whole window, or what is left of the input; false at its end.
bool readWindow(std::vector<float>& window) {
    qint16 samples[voiceactivity::kWindowSamples];
    // A short read means the end of the input or a read error; the rest of the window is filled
    // with zeros, so the model still gets a full one. Samples scale to -1 up to just under 1:
    // 16384 becomes 0.5 and -32768 becomes -1.
    const size_t got = std::fread(samples, sizeof(qint16), voiceactivity::kWindowSamples, stdin);
    // The helper is fed little-endian samples, which is what the systems it runs on use.
    for (size_t i = 0; i < window.size(); ++i)
        window[i] = i < got ? samples[i] / 32768.0f : 0.0f;
    return got > 0;
}

} // namespace

bool isVoiceActivityHelper(int argc, char** argv) {
    return argc >= 2 && voiceactivity::helperArgument() == QLatin1String(argv[1]);
}

int runVoiceActivityHelper(int argc, char** argv) {
    // The program name, the helper argument, the model and the library folder.
    if (argc != 4)
        return fail(QStringLiteral("usage: varundo %1 MODEL LIBRARY-FOLDER")
                        .arg(voiceactivity::helperArgument()));
    const QByteArray model = argv[2];
    const QString folder = QString::fromLocal8Bit(argv[3]);

    VoiceActivityLibrary library;
    if (!library.load(folder))
        return fail(library.failure());
    library.setLog(quiet, nullptr);
    library.loadBackends(folder.toLocal8Bit().constData());
    whisper_vad_context_params params = library.defaultContextParams();
    // A window takes well under a millisecond; more threads would only wait on each other.
    params.n_threads = 1;
    params.use_gpu = false;
    whisper_vad_context* context = library.initFromFile(model.constData(), params);
    if (!context)
        return fail(QStringLiteral("%1 is not a voice activity model the library can load")
                        .arg(QString::fromLocal8Bit(model)));

    // Comes before the first read, since the input is raw samples and not text.
    console::readInputAsBytes();
    bool written = printLine(stdout, voiceactivity::readyLine());
    std::vector<float> window(voiceactivity::kWindowSamples);
    while (written && readWindow(window)) {
        // One line answers one window, so anything but exactly one probability would put the
        // reader out of step.
        if (!library.detectSpeech(context, window.data(), int(window.size())) ||
            library.probabilityCount(context) != 1) {
            library.freeContext(context);
            return fail(QStringLiteral("the model does not take windows of %1 samples")
                            .arg(voiceactivity::kWindowSamples));
        }
        written =
            printLine(stdout, voiceactivity::probabilityLine(library.probabilities(context)[0]));
    }
    library.freeContext(context);
    return written ? 0 : 1;
}
