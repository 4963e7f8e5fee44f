#pragma once

// The part of sherpa-onnx's C API (libsherpa-onnx-c-api, version 1.13.4, as pinned by
// scripts/fetch-speaker-engine) that offline speaker finding uses. The prebuilt runtime comes
// without a header, so the declarations are written here from the library's interface at that
// version. The layouts must match the library's byte for byte: a field added, dropped or
// reordered makes the library read model paths from the wrong place. The speakers test
// creates a diarizer through these declarations with engineered models, so a wrong layout
// fails there. The program never links the library: SpeakerEngineLibrary resolves the
// functions at run time, and the declarations below give their types.

#include <cstdint>

extern "C" {

struct SherpaOnnxOfflineSpeakerSegmentationPyannoteModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineSpeakerSegmentationModelConfig {
    SherpaOnnxOfflineSpeakerSegmentationPyannoteModelConfig pyannote;
    int32_t num_threads;
    int32_t debug;        // non-zero: the library prints the models' metadata
    const char* provider; // "cpu"
};

struct SherpaOnnxSpeakerEmbeddingExtractorConfig {
    const char* model;
    int32_t num_threads;
    int32_t debug;
    const char* provider;
};

// num_clusters > 0 fixes the number of speakers and the threshold is not used; otherwise
// clusters closer than the threshold (a cosine distance) are joined.
struct SherpaOnnxFastClusteringConfig {
    int32_t num_clusters;
    float threshold;
};

struct SherpaOnnxOfflineSpeakerDiarizationConfig {
    SherpaOnnxOfflineSpeakerSegmentationModelConfig segmentation;
    SherpaOnnxSpeakerEmbeddingExtractorConfig embedding;
    SherpaOnnxFastClusteringConfig clustering;
    float min_duration_on;  // seconds; shorter turns are dropped
    float min_duration_off; // seconds; shorter gaps within one speaker are bridged
};

struct SherpaOnnxOfflineSpeakerDiarization;
struct SherpaOnnxOfflineSpeakerDiarizationResult;

struct SherpaOnnxOfflineSpeakerDiarizationSegment {
    float start; // seconds
    float end;
    int32_t speaker; // 0-based cluster number
};

// Called after each chunk of the recording; the library ignores the return value.
using SherpaOnnxOfflineSpeakerDiarizationProgressCallback =
    int32_t (*)(int32_t num_processed_chunks, int32_t num_total_chunks, void* arg);

// Returns null when a model cannot be loaded; a model whose metadata lacks a key the engine
// reads ends the process.
const SherpaOnnxOfflineSpeakerDiarization*
SherpaOnnxCreateOfflineSpeakerDiarization(const SherpaOnnxOfflineSpeakerDiarizationConfig* config);

void SherpaOnnxDestroyOfflineSpeakerDiarization(const SherpaOnnxOfflineSpeakerDiarization* sd);

int32_t
SherpaOnnxOfflineSpeakerDiarizationGetSampleRate(const SherpaOnnxOfflineSpeakerDiarization* sd);

// Applies config->clustering only.
void SherpaOnnxOfflineSpeakerDiarizationSetConfig(
    const SherpaOnnxOfflineSpeakerDiarization* sd,
    const SherpaOnnxOfflineSpeakerDiarizationConfig* config);

// samples: mono, at the diarizer's sample rate, in [-1, 1].
const SherpaOnnxOfflineSpeakerDiarizationResult*
SherpaOnnxOfflineSpeakerDiarizationProcessWithCallback(
    const SherpaOnnxOfflineSpeakerDiarization* sd, const float* samples, int32_t n,
    SherpaOnnxOfflineSpeakerDiarizationProgressCallback callback, void* arg);

void SherpaOnnxOfflineSpeakerDiarizationDestroyResult(
    const SherpaOnnxOfflineSpeakerDiarizationResult* r);

int32_t SherpaOnnxOfflineSpeakerDiarizationResultGetNumSpeakers(
    const SherpaOnnxOfflineSpeakerDiarizationResult* r);

int32_t SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments(
    const SherpaOnnxOfflineSpeakerDiarizationResult* r);

// An array of GetNumSegments entries, freed with DestroySegment.
const SherpaOnnxOfflineSpeakerDiarizationSegment*
SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime(
    const SherpaOnnxOfflineSpeakerDiarizationResult* r);

void SherpaOnnxOfflineSpeakerDiarizationDestroySegment(
    const SherpaOnnxOfflineSpeakerDiarizationSegment* s);

} // extern "C"
