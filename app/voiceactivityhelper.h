#pragma once

// The program is its own voice activity helper: started with voiceactivity::helperArgument()
// followed by MODEL LIBRARY-FOLDER, it runs the silero model of whisper.cpp's library (found
// in LIBRARY-FOLDER, the recognizer's folder) over the samples of its standard input and
// prints the lines of core/captions/voiceactivitylines.h: a crash in the native library ends
// this process, and the live captions go on cutting by loudness.

bool isVoiceActivityHelper(int argc, char** argv);
// Exit status 0 at the end of the input, or 1 with the reason on standard error.
int runVoiceActivityHelper(int argc, char** argv);
