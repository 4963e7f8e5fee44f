#include "platform/paths.h"

#include <QDir>

#include <algorithm>

namespace paths {

namespace {

// Drops trailing delimiters, but never the delimiter of a drive root ("C:\") nor leading
// ones ("\", "\\", "/"), so that a root stays a root.
QString withoutTrailingDelimiters(QString path) {
    while (endsWithDelimiter(path)) {
        if (std::all_of(path.cbegin(), path.cend(), isDelimiter))
            break;
        if (path.size() >= 2 && path.at(path.size() - 2) == QLatin1Char(':'))
            break;
        path.chop(1);
    }
    return path;
}

// The path up to and including its last delimiter; empty when it has none.
QString leadingFolder(const QString& path) {
    for (int i = path.size() - 1; i >= 0; --i) {
        if (isDelimiter(path.at(i)))
            return path.left(i + 1);
    }
    return {};
}

} // namespace

QChar nativeDelimiter() {
    return QDir::separator();
}

bool isDelimiter(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool endsWithDelimiter(const QString& path) {
    return !path.isEmpty() && isDelimiter(path.back());
}

QString withTrailingDelimiter(const QString& path) {
    if (path.isEmpty() || endsWithDelimiter(path))
        return path;
    return path + nativeDelimiter();
}

QString join(const QString& directory, const QString& name) {
    return withTrailingDelimiter(directory) + name;
}

QString fileName(const QString& path) {
    return path.mid(leadingFolder(path).size());
}

QString fileNameWithoutExtension(const QString& path) {
    const QString name = fileName(path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString directoryOf(const QString& path) {
    return withoutTrailingDelimiters(leadingFolder(path));
}

QString outputBase(const QString& mediaPath) {
    const QString folder = leadingFolder(mediaPath);
    // A bare name has no folder to put in front; the base then stays beside it.
    if (folder.isEmpty())
        return fileNameWithoutExtension(mediaPath);
    return withoutTrailingDelimiters(folder) + nativeDelimiter() +
           fileNameWithoutExtension(mediaPath);
}

QString executableFileName(const QString& tool) {
#ifdef Q_OS_WIN
    return tool + QStringLiteral(".exe");
#else
    return tool;
#endif
}

QString sharedLibraryFileName(const QString& baseName, int version) {
#if defined(Q_OS_WIN)
    Q_UNUSED(version);
    return baseName + QStringLiteral(".dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("lib%1.%2.dylib").arg(baseName).arg(version);
#else
    return QStringLiteral("lib%1.so.%2").arg(baseName).arg(version);
#endif
}

Qt::CaseSensitivity fileNameCase() {
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

} // namespace paths
