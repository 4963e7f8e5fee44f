#pragma once

#include <QString>
#include <QStringList>

// Every temporary name of a job starts with this prefix.
inline constexpr char kTemporaryNamePrefix[] = "whsp";

// A unique name in the temporary folder, taken on disk so that no other job or instance can
// use it while it is held. When the name cannot be reserved (a full or read-only folder),
// the first free name is computed instead, as an unreserved fallback. The reservation and
// the files derived from it by the given suffixes are deleted by release() or the destructor.
class TemporaryName final {
public:
    TemporaryName() = default;
    ~TemporaryName();
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    // Takes a new name in the folder (empty: the system's temporary folder); releases the
    // one held before. derivedSuffixes are deleted together with the name at the release.
    // No name is taken under which the name or a derived one is the file userFile (the
    // media file the user chose, which may lie in the temporary folder). The name starts
    // with prefix (empty: the job names' prefix).
    void take(const QString& directory, const QStringList& derivedSuffixes = {},
              const QString& userFile = QString(), const QString& prefix = QString());
    void release();

    const QString& name() const { return m_name; }

private:
    QString m_name;
    QStringList m_derivedSuffixes;
    bool m_reserved = false;
};

// Removes what runs that ended without their clean-up (a program that was killed) left in
// the system's temporary folder under the job names, never the files of one that still runs.
// Every start of the program calls it, with a window or on the command line.
void removeLeftoversOfEndedRuns();
