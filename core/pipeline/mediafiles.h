#pragma once

#include <QString>
#include <QStringList>

// The media open dialog's filter: "wav, mp3, m4a audio file|*.wav;*.mp3;*.m4a;*.webm|...".
QString mediaFileFilter();

// The extensions the dialog's media entries name, without dots: "wav", "mp3", ...
QStringList mediaExtensions();

// The paths as they were given, except that a folder stands for the media files directly
// inside it (by the extensions above, in the order of their names); its subfolders are not
// looked into.
QStringList expandMediaFolders(const QStringList& paths);
