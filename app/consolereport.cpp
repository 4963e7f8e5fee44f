#include "app/consolereport.h"

#include "core/jobs/durationtext.h"
#include "platform/paths.h"

ConsoleReport::ConsoleReport(std::FILE* out, std::FILE* err, bool errIsTerminal)
    : m_out(out)
    , m_err(err)
    , m_terminal(errIsTerminal) {}

bool ConsoleReport::write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    const size_t written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    return std::fflush(stream) == 0 && written == size_t(bytes.size());
}

void ConsoleReport::put(std::FILE* stream, const QString& text) {
    bool& closed = stream == m_out ? m_outClosed : m_errClosed;
    if (closed)
        return;
    if (write(stream, text))
        return;
    closed = true;
    if (outputClosed)
        outputClosed();
}

void ConsoleReport::clearProgressLine() {
    if (!m_progressShown)
        return;
    // Carriage return, then erase to the end of the line.
    put(m_err, QStringLiteral("\r\x1b[K"));
    m_progressShown = false;
}

void ConsoleReport::fileStarted(int position, int total, const QString& mediaFile) {
    clearProgressLine();
    m_lastDecile = -1;
    put(m_out, QStringLiteral("File %1 of %2: %3\n")
                   .arg(position)
                   .arg(total)
                   .arg(paths::fileName(mediaFile)));
}

QString ConsoleReport::progressText(std::optional<int> percent, std::optional<qint64> remainingMs) {
    QString text = percent ? QStringLiteral("%1 %").arg(*percent) : QStringLiteral("working");
    if (remainingMs)
        text += QStringLiteral(" (%1 left)").arg(durationText(*remainingMs));
    return text;
}

void ConsoleReport::progress(std::optional<int> percent, std::optional<qint64> remainingMs) {
    const QString text = QStringLiteral("  ") + progressText(percent, remainingMs);
    if (m_terminal) {
        put(m_err, QStringLiteral("\r\x1b[K") + text);
        m_progressShown = true;
        return;
    }
    if (!percent)
        return;
    const int decile = *percent / 10;
    if (decile <= m_lastDecile)
        return;
    m_lastDecile = decile;
    put(m_err, text + QLatin1Char('\n'));
}

void ConsoleReport::fileEnded(const QString& mediaFile, const QString& stateText) {
    clearProgressLine();
    put(m_out, paths::fileName(mediaFile) + QStringLiteral(": ") + stateText + QLatin1Char('\n'));
}

void ConsoleReport::note(const QString& text) {
    clearProgressLine();
    put(m_err, text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n'));
}

void ConsoleReport::summary(const QString& text) {
    clearProgressLine();
    put(m_out, text + QLatin1Char('\n'));
}
