/*
 * Decides from the command line alone between viewer and main window; the suffix decides, and no
 * file is opened.
 */
#include "app/viewrequest.h"

namespace {

bool isTranscript(const QString& path) {
    return path.endsWith(QLatin1String(".srt"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".vtt"), Qt::CaseInsensitive);
}

} // namespace

std::optional<QStringList> viewRequest(const QStringList& arguments) {
    const QStringList given = arguments.mid(1);
    if (!given.isEmpty() && given.first() == QLatin1String("--view"))
        return given.mid(1);
    // all_of is true for an empty list, hence the check before it.
    if (!given.isEmpty() && std::all_of(given.cbegin(), given.cend(), isTranscript))
        return given;
    return std::nullopt;
}
