#include "core/jobs/detectedlanguage.h"

#include <QRegularExpression>

namespace {

// More than any line the recognizer prints about the language.
constexpr qsizetype kMaxPartialLine = 4096;

} // namespace

void DetectedLanguage::feed(const QString& chunk) {
    static const QRegularExpression line(
        QStringLiteral("auto-detected language: ([A-Za-z-]+) \\(p ="));
    const QString text = m_partialLine + chunk;
    const qsizetype end = text.lastIndexOf(QLatin1Char('\n'));
    for (auto it = line.globalMatch(QStringView(text).left(end + 1)); it.hasNext();)
        m_code = it.next().captured(1);
    m_partialLine = text.mid(end + 1).right(kMaxPartialLine);
}
