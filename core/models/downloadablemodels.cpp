#include "core/models/downloadablemodels.h"

#include "core/models/modelcatalogue.h"

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The speech models' folder: the one whisper.cpp's own download script uses.
QUrl speechModelFolder() {
    return QUrl(QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/main/"));
}

// whisper.cpp's voice activity detection models.
QUrl vadModelFolder() {
    return QUrl(QStringLiteral("https://huggingface.co/ggml-org/whisper-vad/resolve/main/"));
}

struct SpeechModelFacts {
    const char* key;
    qint64 approximateSize; // the disk sizes whisper.cpp lists
    const char* hint;
};

// The same order as the catalogue.
constexpr SpeechModelFacts speechModelFacts[] = {
    {"tiny", 75 * MiB, "fastest, least accurate"},
    {"tiny.en", 75 * MiB, "fastest, least accurate"},
    {"base", 142 * MiB, "fast, fair accuracy"},
    {"base.en", 142 * MiB, "fast, fair accuracy"},
    {"small", 466 * MiB, "moderate speed, good accuracy"},
    {"small.en", 466 * MiB, "moderate speed, good accuracy"},
    {"medium", 1536 * MiB, "slow, very good accuracy"},
    {"medium.en", 1536 * MiB, "slow, very good accuracy"},
    {"large", 2970 * MiB, "slowest, best accuracy (large-v3)"},
    {"large-v1", 2970 * MiB, "slowest, the first large model"},
};

QList<DownloadableModel> buildList() {
    QList<DownloadableModel> list;
    for (const CatalogueEntry& entry : catalogueEntries()) {
        if (entry.file.isEmpty())
            continue;
        DownloadableModel model;
        model.key = entry.key;
        model.name = entry.caption;
        model.fileName = entry.file;
        // Upstream has no ggml-large.bin any more: "large" is its large-v3.
        model.remoteFile =
            entry.key == QLatin1String("large") ? QStringLiteral("ggml-large-v3.bin") : entry.file;
        model.folderUrl = speechModelFolder();
        model.englishOnly = entry.key.endsWith(QLatin1String(".en"));
        for (const SpeechModelFacts& facts : speechModelFacts) {
            if (entry.key == QLatin1String(facts.key)) {
                model.approximateSize = facts.approximateSize;
                model.hint = QString::fromLatin1(facts.hint);
            }
        }
        list.append(model);
    }
    DownloadableModel vad;
    vad.key = QStringLiteral("silero-v6.2.0");
    vad.name = QStringLiteral("Silero VAD v6.2.0");
    vad.fileName = QStringLiteral("ggml-silero-v6.2.0.bin");
    vad.remoteFile = vad.fileName;
    vad.folderUrl = vadModelFolder();
    vad.approximateSize = 885098;
    vad.speechModel = false;
    vad.hint = QStringLiteral("voice activity detection: finds the parts with speech");
    list.append(vad);
    return list;
}

} // namespace

const QList<DownloadableModel>& downloadableModels() {
    static const QList<DownloadableModel> list = buildList();
    return list;
}

const DownloadableModel* downloadableModel(const QString& fileName) {
    for (const DownloadableModel& model : downloadableModels())
        if (model.fileName == fileName)
            return &model;
    return nullptr;
}

QUrl downloadUrl(const DownloadableModel& model, const QString& sourceOverride) {
    QString folder = sourceOverride.isEmpty() ? model.folderUrl.toString() : sourceOverride;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QUrl(folder + model.remoteFile);
}

QUrl downloadUrl(const DownloadableModel& model) {
    return downloadUrl(model, qEnvironmentVariable("VARUNDO_MODEL_SOURCE"));
}

QString languagesText(const DownloadableModel& model) {
    if (!model.speechModel)
        return {};
    return model.englishOnly ? QStringLiteral("English only") : QStringLiteral("multilingual");
}
