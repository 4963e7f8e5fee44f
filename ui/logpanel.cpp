#include "ui/logpanel.h"

#include <QTextBlock>
#include <QTextCursor>

LogPanel::LogPanel(QWidget* parent)
    : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(15);
    connect(&m_flushTimer, &QTimer::timeout, this, &LogPanel::flushPending);
}

void LogPanel::appendLine(const QString& line) {
    m_pending.append(line);
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void LogPanel::flushPending() {
    m_flushTimer.stop();
    if (m_pending.isEmpty())
        return;
    const QString batch = m_pending.join(QLatin1Char('\n'));
    m_pending.clear();
    appendPlainText(batch);
}

void LogPanel::replaceFirstLine(const QString& line) {
    flushPending();
    QTextCursor cursor(document()->firstBlock());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(line);
}

void LogPanel::clearLog() {
    m_flushTimer.stop();
    m_pending.clear();
    clear();
}

QString LogPanel::text() {
    flushPending();
    return toPlainText();
}

QStringList LogPanel::lines() {
    const QString all = text();
    if (document()->isEmpty())
        return {};
    return all.split(QLatin1Char('\n'));
}
