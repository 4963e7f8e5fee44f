#pragma once

#include <QString>

// Pure path helpers. Both '/' and '\' count as delimiters when a path is examined; the
// native delimiter is the one added.
namespace paths {

QChar nativeDelimiter();
bool isDelimiter(QChar c);
bool endsWithDelimiter(const QString& path);

// The path with the native delimiter appended, unless it is empty or ends with one already.
QString withTrailingDelimiter(const QString& path);

// withTrailingDelimiter(directory) + name.
QString join(const QString& directory, const QString& name);

// The text after the last delimiter.
QString fileName(const QString& path);

// The file name with the text from its last "." dropped; a name without "." is kept whole.
QString fileNameWithoutExtension(const QString& path);

// The folder of a path without a trailing delimiter, except that a root keeps it
// ("C:\", "\", "/").
QString directoryOf(const QString& path);

// Media folder + delimiter + media name without extension. The folder is the path up to its
// last delimiter with trailing delimiters removed, except the delimiter of a drive root and a
// leading one; so "C:\talk.mp3" gives "C:\\talk".
QString outputBase(const QString& mediaPath);

// How the system compares file names: without regard to case on Windows.
Qt::CaseSensitivity fileNameCase();

// The executable's file name for a tool: "whisper" becomes "whisper.exe" on Windows.
QString executableFileName(const QString& tool);
// The file name of a shared library of that base name and major version as the system names
// it ("libwhisper.so.1", "libwhisper.1.dylib", "whisper.dll").
QString sharedLibraryFileName(const QString& baseName, int version);

} // namespace paths
