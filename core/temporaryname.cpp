#include "core/temporaryname.h"

#include "platform/tempnames.h"

TemporaryName::~TemporaryName() {
    release();
}

void TemporaryName::take(const QString& directory, const QStringList& derivedSuffixes) {
    release();
    const QString folder = directory.isEmpty() ? tempnames::temporaryDirectory() : directory;
    const QString prefix = QLatin1String(kTemporaryNamePrefix);
    m_name = tempnames::reserveTemporaryName(folder, prefix);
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
