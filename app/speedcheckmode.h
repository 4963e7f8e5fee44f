#pragma once

#include "core/pipeline/commandlineoptions.h"

// varundo --speed-check [--model KEY]... [FILE]: times each model named (else every speech
// model downloaded) on 30 s of the file, or of the built-in speech sample, prints a table
// and keeps the results beside the settings; returns the exit status.
int runSpeedCheck(const CommandLineRequest& request);
