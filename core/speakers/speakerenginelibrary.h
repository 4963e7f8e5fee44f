#pragma once

#include "core/speakers/sherpaonnxcapi.h"

#include <QLibrary>
#include <QString>

// sherpa-onnx's C API library, loaded at run time from a folder (the program's own, where
// set-up lays it beside ONNX Runtime), so that the program starts and transcribes without it.
// Each member points at the library's function of the same name, typed by its declaration.
class SpeakerEngineLibrary final {
public:
    // The library's base name; QLibrary adds the platform's prefix and suffix.
    static QString baseName() { return QStringLiteral("sherpa-onnx-c-api"); }

    // Loads the library from folder and resolves every function; false with failure() set
    // when the library is missing, cannot be loaded or lacks a function. The library stays
    // loaded until the process ends (QLibrary does not unload it).
    bool load(const QString& folder);
    QString failure() const { return m_failure; }

    decltype(&SherpaOnnxCreateOfflineSpeakerDiarization) create = nullptr;
    decltype(&SherpaOnnxDestroyOfflineSpeakerDiarization) destroy = nullptr;
    decltype(&SherpaOnnxOfflineSpeakerDiarizationGetSampleRate) sampleRate = nullptr;
    decltype(&SherpaOnnxOfflineSpeakerDiarizationProcessWithCallback) process = nullptr;
    decltype(&SherpaOnnxOfflineSpeakerDiarizationDestroyResult) destroyResult = nullptr;
    decltype(&SherpaOnnxOfflineSpeakerDiarizationResultGetNumSpeakers) speakerCount = nullptr;
    decltype(&SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments) segmentCount = nullptr;
    decltype(&SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime) sortedSegments = nullptr;
    decltype(&SherpaOnnxOfflineSpeakerDiarizationDestroySegment) destroySegments = nullptr;

private:
    template <typename Function> bool resolve(Function& target, const char* name);

    QLibrary m_library;
    QString m_failure;
};
