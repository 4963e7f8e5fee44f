#include "ui/viewer/wordstrip.h"

#include <QPalette>

WordStrip::WordStrip(QWidget* parent)
    : QLabel(parent) {
    setObjectName(QStringLiteral("WordStrip"));
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    setToolTip(QStringLiteral("A click on a word plays from it"));
    connect(this, &QLabel::linkActivated, this, [this](const QString& link) {
        const int word = link.mid(1).toInt();
        if (m_row >= 0 && word >= 0 && word < m_words.value(m_row).size())
            emit playFrom(m_words.at(m_row).at(word).startMs);
    });
    hide();
}

void WordStrip::setWords(const QList<QList<TimedWord>>& words) {
    m_words = words;
    m_row = -1;
    m_lit = -1;
    hide();
}

void WordStrip::textChanged(int row, const QString& text) {
    if (row < 0 || row >= m_words.size() || m_words.at(row).isEmpty())
        return;
    QString spoken;
    for (const TimedWord& word : m_words.at(row))
        spoken += word.text;
    if (spoken.simplified() == text.simplified())
        return;
    m_words[row].clear();
    if (row == m_row)
        show(row, 0);
}

void WordStrip::show(int row, qint64 positionMs) {
    const QList<TimedWord> words = m_words.value(row);
    if (words.isEmpty()) {
        m_row = -1;
        m_lit = -1;
        hide();
        return;
    }
    int lit = -1;
    for (int i = 0; i < words.size(); ++i)
        if (words.at(i).startMs <= positionMs)
            lit = i;
    if (row == m_row && lit == m_lit && isVisible())
        return;
    m_row = row;
    m_lit = lit;
    render();
    QLabel::show();
}

void WordStrip::render() {
    const QList<TimedWord>& words = m_words.at(m_row);
    const QString highlight = palette().color(QPalette::Highlight).name();
    const QString onHighlight = palette().color(QPalette::HighlightedText).name();
    const QString text = palette().color(QPalette::WindowText).name();
    QString html;
    for (int i = 0; i < words.size(); ++i) {
        const QString word = words.at(i).text.trimmed().toHtmlEscaped();
        const QString style =
            i == m_lit ? QStringLiteral("color:%1;background-color:%2;").arg(onHighlight, highlight)
                       : QStringLiteral("color:%1;").arg(text);
        html += QStringLiteral("<a href=\"w%1\" style=\"text-decoration:none;%2\">%3</a> ")
                    .arg(i)
                    .arg(style, word);
    }
    setText(html);
}
