#include "core/pipeline/runoutputnames.h"

#include "platform/paths.h"

#include <QDir>

RunOutputNames::RunOutputNames(const QString& outputFolder)
    : m_outputFolder(outputFolder) {}

QString RunOutputNames::placeOf(const QString& outputBase) const {
    const QString place = m_outputFolder.isEmpty()
                              ? outputBase
                              : paths::join(m_outputFolder, paths::fileName(outputBase));
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(place));
    return paths::fileNameCase() == Qt::CaseInsensitive ? clean.toCaseFolded() : clean;
}

RunOutputNames::Names RunOutputNames::take(const QString& mediaFile) {
    const QString key = QDir::cleanPath(QDir::fromNativeSeparators(mediaFile));
    if (const auto known = m_byMedia.constFind(key); known != m_byMedia.constEnd())
        return *known;
    Names names{paths::outputBase(mediaFile), false};
    if (m_taken.contains(placeOf(names.outputBase))) {
        // The whole file name tells x.flac from x.wav; a counter what it cannot.
        const QString& whole = mediaFile;
        names = {whole, true};
        for (int counter = 2; m_taken.contains(placeOf(names.outputBase)); ++counter)
            names.outputBase = whole + QStringLiteral("-%1").arg(counter);
    }
    m_taken.insert(placeOf(names.outputBase));
    m_byMedia.insert(key, names);
    return names;
}

namespace runtexts {

QString namedApart(const QString& mediaFile, const QString& usualBase, const QString& base) {
    return QStringLiteral("%1: another file of this run writes %2.*, so this file's "
                          "transcripts are named %3.* instead")
        .arg(paths::fileName(mediaFile), paths::fileName(usualBase), paths::fileName(base));
}

} // namespace runtexts
