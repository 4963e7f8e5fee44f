#pragma once

#include <QString>

namespace filesystem {

// Why a path names no regular file that could be opened.
enum class FileProblem {
    None,         // a regular file (links followed)
    Missing,      // nothing under that name
    Folder,       // a folder
    NotRegular,   // a FIFO, a device or a socket
    DanglingLink, // a link to something that does not exist
    NameTooLong,  // longer than the system allows, as a whole or in one of its parts
};
FileProblem fileProblem(const QString& path);

} // namespace filesystem
