#include "core/speakers/speakerfinder.h"

#include "core/speakers/speakerenginelibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace {

// The engine's own defaults: turns under 0.3 s are dropped, gaps under 0.5 s bridged, and
// without a known count clusters closer than 0.5 (cosine distance) are one speaker.
constexpr float minimumTurn = 0.3f;
constexpr float minimumGap = 0.5f;
constexpr float clusterThreshold = 0.5f;

int32_t reportProgress(int32_t done, int32_t total, void* argument) {
    const auto* progress = static_cast<SpeakerFinder::Progress*>(argument);
    if (*progress)
        (*progress)(done, total);
    return 0;
}

} // namespace

SpeakerFinder::SpeakerFinder(const SpeakerEngineLibrary& library)
    : m_library(library) {}

SpeakerFinder::~SpeakerFinder() {
    if (m_diarizer)
        m_library.destroy(m_diarizer);
}

bool SpeakerFinder::open(const SpeakerModels& models, int speakers, int threads) {
    m_failure.clear();
    for (const QString& path : {models.segmentation, models.embedding}) {
        if (!QFileInfo(path).isFile()) {
            m_failure = QStringLiteral("the speaker model %1 does not exist")
                            .arg(QDir::toNativeSeparators(path));
            return false;
        }
    }
    const QByteArray segmentation = QFile::encodeName(models.segmentation);
    const QByteArray embedding = QFile::encodeName(models.embedding);
    static const char cpu[] = "cpu";

    SherpaOnnxOfflineSpeakerDiarizationConfig config{};
    config.segmentation.pyannote.model = segmentation.constData();
    config.segmentation.num_threads = threads;
    config.segmentation.provider = cpu;
    config.embedding.model = embedding.constData();
    config.embedding.num_threads = threads;
    config.embedding.provider = cpu;
    config.clustering.num_clusters = speakers > 0 ? speakers : -1;
    config.clustering.threshold = clusterThreshold;
    config.min_duration_on = minimumTurn;
    config.min_duration_off = minimumGap;

    if (m_diarizer)
        m_library.destroy(m_diarizer);
    m_diarizer = m_library.create(&config);
    if (!m_diarizer)
        m_failure = QStringLiteral("the speaker engine refused the speaker models");
    return m_diarizer != nullptr;
}

int SpeakerFinder::sampleRate() const {
    return m_diarizer ? m_library.sampleRate(m_diarizer) : 0;
}

QList<SpeakerTurn> SpeakerFinder::find(const std::vector<float>& samples,
                                       const Progress& progress) {
    QList<SpeakerTurn> turns;
    m_failure.clear();
    if (!m_diarizer) {
        m_failure = QStringLiteral("the speaker engine is not open");
        return turns;
    }
    if (samples.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        m_failure = QStringLiteral("the recording is too long for the speaker engine");
        return turns;
    }
    Progress callback = progress;
    const SherpaOnnxOfflineSpeakerDiarizationResult* result =
        m_library.process(m_diarizer, samples.data(), static_cast<int32_t>(samples.size()),
                          &reportProgress, &callback);
    if (!result) {
        m_failure = QStringLiteral("the speaker engine gave no result");
        return turns;
    }
    const int32_t count = m_library.segmentCount(result);
    const SherpaOnnxOfflineSpeakerDiarizationSegment* segments =
        count > 0 ? m_library.sortedSegments(result) : nullptr;
    for (int32_t i = 0; segments && i < count; ++i)
        turns.append({segments[i].start, segments[i].end, segments[i].speaker});
    if (segments)
        m_library.destroySegments(segments);
    m_library.destroyResult(result);
    return turns;
}
