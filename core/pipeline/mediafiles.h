#pragma once

#include <QString>
#include <QStringList>

// The media open dialog's filter: "wav, mp3, m4a audio file|*.wav;*.mp3;*.m4a;*.webm|...".
QString mediaFileFilter();

// The extensions of the media files a folder stands for, without dots: those the dialog's
// media entries name ("wav", "mp3", ...), then the other audio and video files people
// commonly have that the converter reads ("ogg", "flac", "mkv", "mov", ...). The dialog
// keeps its own filter; its last entry shows every file.
QStringList mediaExtensions();

// The paths as they were given, except that a folder stands for the media files directly
// inside it (by the extensions above, in any letter case, in the order of their names); its
// subfolders are not looked into. A folder without any stays as it is, so that the caller can
// say so.
QStringList expandMediaFolders(const QStringList& paths);

namespace mediafiletexts {
// Why such a folder is not transcribed, as the end of a sentence.
inline QString folderWithoutMedia() {
    return QStringLiteral("it is a folder without audio or video files");
}
} // namespace mediafiletexts
