#include "core/pipeline/mediafiles.h"

#include "platform/filesystem.h"

#include <QDir>

QString mediaFileFilter() {
    return QStringLiteral("wav, mp3, m4a audio file|*.wav;*.mp3;*.m4a;*.webm|mpeg4, webm video "
                          "file|*.mp4;*.mpeg4;*.m4v;*.webm|Any fine|*.*");
}

namespace {

// Containers and codecs beyond the dialog's filter that the converter reads.
constexpr const char* kMoreAudio[] = {"ogg",  "oga", "opus", "flac", "aac", "wma",  "aiff", "aif",
                                      "aifc", "amr", "ac3",  "mka",  "mp2", "mpga", "wv",   "ape",
                                      "caf",  "au",  "spx",  "weba", "dts", "3ga"};
constexpr const char* kMoreVideo[] = {"mkv", "mov",  "avi", "wmv", "mpg", "mpeg", "ts",
                                      "mts", "m2ts", "3gp", "3g2", "flv", "ogv",  "vob",
                                      "asf", "f4v",  "mxf", "dv",  "qt"};

} // namespace

QStringList mediaExtensions() {
    QStringList extensions;
    const QStringList parts = mediaFileFilter().split(QLatin1Char('|'));
    for (int i = 1; i < parts.size(); i += 2)
        for (const QString& pattern : parts.at(i).split(QLatin1Char(';'))) {
            const QString extension = pattern.mid(2);
            if (pattern.startsWith(QStringLiteral("*.")) && extension != QStringLiteral("*") &&
                !extensions.contains(extension))
                extensions << extension;
        }
    for (const char* extension : kMoreAudio)
        extensions << QLatin1String(extension);
    for (const char* extension : kMoreVideo)
        extensions << QLatin1String(extension);
    return extensions;
}

QStringList expandMediaFolders(const QStringList& paths) {
    QStringList patterns;
    for (const QString& extension : mediaExtensions())
        patterns << QStringLiteral("*.") + extension;

    QStringList expanded;
    for (const QString& path : paths) {
        if (!filesystem::directoryExists(path)) {
            expanded << path;
            continue;
        }
        QDir folder(path);
        const QStringList names =
            folder.entryList(patterns, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
        if (names.isEmpty())
            expanded << path;
        for (const QString& name : names)
            expanded << QDir::toNativeSeparators(folder.filePath(name));
    }
    return expanded;
}
