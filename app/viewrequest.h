#pragma once

#include <QStringList>

#include <optional>

// The transcripts to open in the viewer when the command line asks for it: "--view" and the
// files after it (none: an empty viewer), or transcripts (.srt, .vtt) given on their own, as
// the desktop's "Open with" passes them. Nothing when the main window is wanted.
std::optional<QStringList> viewRequest(const QStringList& arguments);
