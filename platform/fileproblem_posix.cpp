#include "platform/fileproblem.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace filesystem {

FileProblem fileProblem(const QString& path) {
    if (path.isEmpty())
        return FileProblem::Missing;
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENAMETOOLONG ? FileProblem::NameTooLong : FileProblem::Missing;
    if (S_ISLNK(info.st_mode) && ::stat(name.constData(), &info) != 0)
        return errno == ENAMETOOLONG ? FileProblem::NameTooLong : FileProblem::DanglingLink;
    if (S_ISDIR(info.st_mode))
        return FileProblem::Folder;
    if (!S_ISREG(info.st_mode))
        return FileProblem::NotRegular;
    return FileProblem::None;
}

} // namespace filesystem
