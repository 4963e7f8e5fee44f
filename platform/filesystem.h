#pragma once

#include <QByteArray>
#include <QString>

namespace filesystem {

// True only for an existing file; links are followed and a directory does not count.
bool fileExists(const QString& path);

// True for an existing directory; links are followed.
bool directoryExists(const QString& path);

// Probes a folder by creating, writing and deleting "tstperm#####.tmp" in it.
bool isDirectoryWritable(const QString& directory);

// True when the folder could be written to but its disk has no room left: the probe can be
// created but not written (or nothing at all is free). Such a folder is not writable either.
bool isDirectoryFull(const QString& directory);

// Deletes a file; the result only says whether it is gone now.
bool deleteFile(const QString& path);

// Moves source onto destination, replacing it only once the new content is complete there;
// works across file systems (the copy goes through FileSave). On failure destination is left
// as it was and error says why.
bool replaceFile(const QString& source, const QString& destination, QString* error = nullptr);

// Writes bytes to path through FileSave: a temporary file in the same folder, renamed over it
// once every byte is on disk; the old content stays whole until then. On failure error says
// why (a full disk, say).
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace filesystem
