#include "core/jobs/temporaryname.h"

#include "platform/tempnames.h"

#include <QFileInfo>

namespace {

// Far more than a folder holds files of the user's under our names.
constexpr int kMostPassedOver = 100;

bool isSameFile(const QString& a, const QString& b) {
    const QString canonical = QFileInfo(b).canonicalFilePath();
    return !canonical.isEmpty() && QFileInfo(a).canonicalFilePath() == canonical;
}

bool touchesUserFile(const QString& name, const QStringList& suffixes, const QString& userFile) {
    if (userFile.isEmpty())
        return false;
    if (isSameFile(name, userFile))
        return true;
    for (const QString& suffix : suffixes)
        if (isSameFile(name + suffix, userFile))
            return true;
    return false;
}

} // namespace

TemporaryName::~TemporaryName() {
    release();
}

void TemporaryName::take(const QString& directory, const QStringList& derivedSuffixes,
                         const QString& userFile, const QString& namePrefix) {
    release();
    const QString folder = directory.isEmpty() ? tempnames::temporaryDirectory() : directory;
    const QString prefix =
        namePrefix.isEmpty() ? QString::fromLatin1(kTemporaryNamePrefix) : namePrefix;
    // A name whose derived file is the user's is held while the next one is taken, then given
    // back without its derived files: the user's file is never deleted or written over.
    QStringList passedOver;
    m_name = tempnames::reserveTemporaryName(folder, prefix);
    while (!m_name.isEmpty() && passedOver.size() < kMostPassedOver &&
           touchesUserFile(m_name, derivedSuffixes, userFile)) {
        passedOver << m_name;
        m_name = tempnames::reserveTemporaryName(folder, prefix);
    }
    for (const QString& name : passedOver)
        tempnames::releaseTemporaryName(name);
    m_reserved = !m_name.isEmpty();
    if (!m_reserved)
        m_name = tempnames::uniqueTemporaryName(folder, prefix);
    m_derivedSuffixes = derivedSuffixes;
}

void TemporaryName::release() {
    if (m_reserved)
        tempnames::releaseTemporaryName(m_name, m_derivedSuffixes);
    m_reserved = false;
}

void removeLeftoversOfEndedRuns() {
    tempnames::removeStaleReservations(tempnames::temporaryDirectory(),
                                       QLatin1String(kTemporaryNamePrefix));
}
