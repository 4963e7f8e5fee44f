#pragma once

#include "core/pipeline/commandlineoptions.h"

#include <QStringList>

// The exit statuses of the command-line mode.
namespace exitstatus {
inline constexpr int kSucceeded = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;
} // namespace exitstatus

// --help, --version and usage errors: prints and returns the exit status.
int answerWithoutWindow(const CommandLineRequest& request);

// True when the arguments may hold options of Qt's own window set-up (single-dash words
// such as -style), which only the window's application object knows.
bool mayHoldWindowOptions(const QStringList& arguments);

// Whether the transcription asks for ODT or PDF documents, which are laid out with fonts
// and so need a QGuiApplication (on the offscreen platform); the formats not given are the
// saved ones. Needs a QCoreApplication.
bool writesLaidOutDocuments(const CommandLineRequest& request);

// varundo --transcribe: transcribes the request's files without a window, under the
// QCoreApplication that must exist; returns the exit status.
int runCommandLine(const CommandLineRequest& request);
