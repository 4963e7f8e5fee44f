#pragma once

#include "core/pipeline/commandlineoptions.h"

// varundo --add-subtitles [--burn] TRANSCRIPT VIDEO [OUTPUT]: puts the subtitles into a new
// copy of the video, under the QCoreApplication that must exist; returns the exit status
// (0 done, 1 failed, 130 after Ctrl-C, which stops ffmpeg and leaves no partial file).
int runAddSubtitles(const CommandLineRequest& request);
