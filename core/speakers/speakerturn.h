#pragma once

// One stretch of a recording in which one speaker speaks, as the speaker finder reports it.
struct SpeakerTurn {
    double start = 0; // seconds
    double end = 0;
    int speaker = 0; // 0-based, in the order the engine numbers its clusters
};
