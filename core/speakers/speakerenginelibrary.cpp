#include "core/speakers/speakerenginelibrary.h"

#include <QDir>

template <typename Function>
bool SpeakerEngineLibrary::resolve(Function& target, const char* name) {
    target = reinterpret_cast<Function>(m_library.resolve(name));
    if (!target)
        m_failure =
            QStringLiteral("%1 has no function %2")
                .arg(QDir::toNativeSeparators(m_library.fileName()), QString::fromLatin1(name));
    return target != nullptr;
}

bool SpeakerEngineLibrary::load(const QString& folder) {
    m_failure.clear();
    m_library.setFileName(QDir(folder).filePath(baseName()));
    if (!m_library.load()) {
        m_failure = QStringLiteral("the speaker engine could not be loaded: %1")
                        .arg(m_library.errorString());
        return false;
    }
    return resolve(create, "SherpaOnnxCreateOfflineSpeakerDiarization") &&
           resolve(destroy, "SherpaOnnxDestroyOfflineSpeakerDiarization") &&
           resolve(sampleRate, "SherpaOnnxOfflineSpeakerDiarizationGetSampleRate") &&
           resolve(process, "SherpaOnnxOfflineSpeakerDiarizationProcessWithCallback") &&
           resolve(destroyResult, "SherpaOnnxOfflineSpeakerDiarizationDestroyResult") &&
           resolve(speakerCount, "SherpaOnnxOfflineSpeakerDiarizationResultGetNumSpeakers") &&
           resolve(segmentCount, "SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments") &&
           resolve(sortedSegments, "SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime") &&
           resolve(destroySegments, "SherpaOnnxOfflineSpeakerDiarizationDestroySegment");
}
