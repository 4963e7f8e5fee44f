#include "ui/logpanel.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

LogPanel::LogPanel(QWidget* parent)
    : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    // A caret the arrow keys move, read-only still: Enter on a link line opens it.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Nobody can undo in a read-only panel, and an undo history keeps every dropped line.
    setUndoRedoEnabled(false);
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &LogPanel::flushSome);
    // The range also grows later, when a wide line brings the horizontal scroll bar and the
    // view loses a line: the end must stay in view then too.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, &LogPanel::scrollToEndIfFollowing);
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!m_changingText)
            m_following = value >= bar->maximum();
    });
}

void LogPanel::scrollToEndIfFollowing() {
    if (!m_following)
        return;
    QScrollBar* bar = verticalScrollBar();
    m_changingText = true;
    bar->setValue(bar->maximum());
    m_changingText = false;
}

void LogPanel::followEnd() {
    flushPending();
    m_following = true;
    scrollToEndIfFollowing();
}

QString LogPanel::droppedLinesNote() {
    return QStringLiteral("\u2026 earlier lines are not shown: the log keeps the newest %1; the "
                          "raw log (.out.txt, next to the media file) keeps all standard output "
                          "\u2026")
        .arg(kMaxLines);
}

void LogPanel::appendLine(const QString& line) {
    const qsizetype lines = line.count(QLatin1Char('\n')) + 1;
    m_pending.append({line, lines});
    m_pendingLines += lines;
    m_pendingCharacters += line.size() + 1;
    // Lines beyond what the panel keeps would be dropped as soon as they were shown.
    while (m_pending.size() > 1 &&
           (m_pendingLines > kMaxLines || m_pendingCharacters > kMaxCharacters)) {
        m_pendingLines -= m_pending.first().lines;
        m_pendingCharacters -= m_pending.first().text.size() + 1;
        m_pending.removeFirst();
        m_shownLinesStale = true;
    }
    if (m_flushTimer.isActive())
        return;
    const qint64 sinceFlush =
        m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : qint64(kFlushIntervalMs);
    m_flushTimer.start(int(qMax<qint64>(0, kFlushIntervalMs - sinceFlush)));
}

void LogPanel::appendLink(const QString& line, const QString& target) {
    appendLine(line);
    flushPending();
    QTextCursor cursor(document()->lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    // Lines appended after it must not become part of the link.
    cursor.setKeepPositionOnInsert(true);
    m_links.append({cursor, line, target});
    showLinks();
}

QStringList LogPanel::linkTargets() const {
    QStringList targets;
    for (const Link& link : m_links)
        if (link.isValid())
            targets << link.target;
    return targets;
}

// Links are drawn as extra selections, so that their look never passes on to the text
// appended after them.
void LogPanel::showLinks() {
    m_links.removeIf([](const Link& link) { return !link.isValid(); });
    QList<QTextEdit::ExtraSelection> selections;
    for (const Link& link : m_links) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = link.cursor;
        selection.format.setForeground(palette().color(QPalette::Link));
        selection.format.setFontUnderline(true);
        selections << selection;
    }
    setExtraSelections(selections);
}

void LogPanel::mouseReleaseEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    // A click, not the end of a selection.
    if (event->button() != Qt::LeftButton || textCursor().hasSelection())
        return;
    if (const Link* link = linkAt(cursorForPosition(event->position().toPoint())))
        emit linkActivated(link->target);
}

const LogPanel::Link* LogPanel::linkAt(const QTextCursor& cursor) const {
    for (const Link& link : m_links)
        if (link.isValid() && link.cursor.block() == cursor.block())
            return &link;
    return nullptr;
}

void LogPanel::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        if (const Link* link = linkAt(textCursor())) {
            emit linkActivated(link->target);
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LogPanel::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    if (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason)
        return;
    flushPending();
    for (qsizetype i = m_links.size() - 1; i >= 0; --i) {
        if (!m_links.at(i).isValid())
            continue;
        // The link's text selected: it shows which line Enter opens.
        setTextCursor(m_links.at(i).cursor);
        return;
    }
}

void LogPanel::flushPending() {
    m_flushTimer.stop();
    appendBatch(m_pendingLines);
}

void LogPanel::flushSome() {
    appendBatch(kLinesPerFlush);
    m_sinceFlush.start();
    if (!m_pending.isEmpty())
        m_flushTimer.start(kFlushIntervalMs);
}

void LogPanel::appendBatch(qsizetype maxLines) {
    if (m_pending.isEmpty())
        return;
    m_changingText = true;
    if (m_shownLinesStale)
        dropShownLines();
    QStringList batch;
    qsizetype lines = 0;
    while (!m_pending.isEmpty() &&
           (batch.isEmpty() || lines + m_pending.first().lines <= maxLines)) {
        const PendingEntry& entry = m_pending.first();
        lines += entry.lines;
        m_pendingLines -= entry.lines;
        m_pendingCharacters -= entry.text.size() + 1;
        batch.append(entry.text);
        m_pending.removeFirst();
    }
    appendPlainText(batch.join(QLatin1Char('\n')));
    dropOldestLines();
    m_changingText = false;
    scrollToEndIfFollowing();
}

void LogPanel::dropShownLines() {
    m_shownLinesStale = false;
    m_linesDropped = true;
    setPlainText(droppedLinesNote());
}

void LogPanel::dropOldestLines() {
    QTextDocument* doc = document();
    int lines = doc->blockCount();
    int characters = doc->characterCount();
    if (lines <= kMaxLines && characters <= kMaxCharacters)
        return;
    // The note takes a line of its own the first time.
    const QString note = droppedLinesNote();
    if (!m_linesDropped) {
        ++lines;
        characters += int(note.size()) + 1;
    }
    QTextBlock keep = doc->findBlockByNumber(m_linesDropped ? 1 : 0);
    const int from = keep.position();
    while (keep.next().isValid() && (lines > kMaxLines || characters > kMaxCharacters)) {
        --lines;
        characters -= keep.length();
        keep = keep.next();
    }
    QTextCursor cursor(doc);
    cursor.setPosition(from);
    cursor.setPosition(keep.position(), QTextCursor::KeepAnchor);
    if (m_linesDropped)
        cursor.removeSelectedText();
    else
        cursor.insertText(note + QLatin1Char('\n'));
    m_linesDropped = true;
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
    m_pendingLines = 0;
    m_pendingCharacters = 0;
    m_shownLinesStale = false;
    m_linesDropped = false;
    m_following = true;
    m_links.clear();
    setExtraSelections({});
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
