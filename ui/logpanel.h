#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

// The log: a read-only text panel to which lines are appended. A repaint per appended line
// would make a visible panel crawl under a flood of output, so lines wait for a short timer
// and are appended in one batch; each still becomes its own entry, and everything that reads
// or changes the text flushes them first.
class LogPanel final : public QPlainTextEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogPanel)
public:
    explicit LogPanel(QWidget* parent = nullptr);

    void appendLine(const QString& line);
    void flushPending();
    void replaceFirstLine(const QString& line);
    void clearLog();
    // The whole text, pending lines included, lines joined by "\n".
    QString text();
    QStringList lines();

private:
    QStringList m_pending;
    QTimer m_flushTimer;
};
