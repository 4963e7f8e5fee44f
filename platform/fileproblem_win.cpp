#include "platform/fileproblem.h"

#include <QFileInfo>

namespace filesystem {

namespace {

// The longest path the wide-character file functions take.
constexpr qsizetype kLongestPath = 32767;

} // namespace

FileProblem fileProblem(const QString& path) {
    if (path.isEmpty())
        return FileProblem::Missing;
    if (path.size() > kLongestPath)
        return FileProblem::NameTooLong;
    const QFileInfo info(path);
    if (info.isSymLink() && !info.exists())
        return FileProblem::DanglingLink;
    if (!info.exists())
        return FileProblem::Missing;
    if (info.isDir())
        return FileProblem::Folder;
    if (!info.isFile())
        return FileProblem::NotRegular;
    return FileProblem::None;
}

} // namespace filesystem
