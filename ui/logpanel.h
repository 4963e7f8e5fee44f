#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QTimer>

// The log: a read-only text panel to which lines are appended. A repaint per appended line
// would make a visible panel crawl under a flood of output, so lines are appended in
// batches: a line after a quiet spell at the next turn of the event loop, further lines at
// most one batch of kLinesPerFlush lines per interval, so that the window keeps answering
// however fast they come. Each line still becomes its own entry, and everything that reads
// or changes the text flushes them all first.
//
// New lines are kept in view unless the user has scrolled up to read; the panel follows
// again once they are back at the bottom.
//
// The panel keeps only its newest lines (kMaxLines, and at most kMaxCharacters of text): a
// recognizer that floods its output would otherwise keep all of it in memory. Once earlier
// lines have been dropped, the first line says so; the raw log file keeps all standard
// output.
class LogPanel final : public QPlainTextEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogPanel)
public:
    static constexpr int kMaxLines = 20000;
    static constexpr int kMaxCharacters = 2000000;
    static constexpr int kFlushIntervalMs = 15;
    static constexpr int kLinesPerFlush = 2000;

    explicit LogPanel(QWidget* parent = nullptr);

    void appendLine(const QString& line);
    // A line that opens something: shown as a link, and a click on it, or Enter with the
    // caret on it, emits linkActivated with the target. Tabbing into the panel puts the
    // caret on the newest link, so the keyboard reaches it as the mouse does.
    void appendLink(const QString& line, const QString& target);
    void flushPending();
    void replaceFirstLine(const QString& line);
    void clearLog();
    // Shows the last line and follows new lines again, as after the user's own return to
    // the bottom.
    void followEnd();
    // The whole text, pending lines included, lines joined by "\n".
    QString text();
    QStringList lines();
    // The first line once earlier lines have been dropped.
    static QString droppedLinesNote();
    // The targets of the links still in the panel, oldest first.
    QStringList linkTargets() const;

signals:
    void linkActivated(const QString& target);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    struct PendingEntry {
        QString text;
        qsizetype lines;
    };
    // A link line, tracked by a cursor over its text; it is gone once the text is.
    struct Link {
        QTextCursor cursor;
        QString text;
        QString target;
        bool isValid() const { return cursor.selectedText() == text; }
    };

    void flushSome();
    void appendBatch(qsizetype maxLines);
    void dropShownLines();
    void dropOldestLines();
    void scrollToEndIfFollowing();
    void showLinks();
    // The link on the line of cursor, or null.
    const Link* linkAt(const QTextCursor& cursor) const;

    QList<PendingEntry> m_pending;
    QList<Link> m_links;
    qsizetype m_pendingLines = 0;
    qsizetype m_pendingCharacters = 0;
    QTimer m_flushTimer;
    QElapsedTimer m_sinceFlush;
    // Pending lines were dropped, so every line shown is older than the oldest pending one.
    bool m_shownLinesStale = false;
    bool m_linesDropped = false;
    // The view shows the end; only the user's own scrolling changes this.
    bool m_following = true;
    bool m_changingText = false;
};
