#pragma once

#include "core/transcripts/timedtext.h"

#include <QLabel>
#include <QList>

// The words of the segment being heard, under the player, with the word being heard lit up
// as in karaoke; a click on a word asks to play from it. Shown only for segments whose words
// have times (a karaoke transcript beside the one opened) and whose text is still theirs.
class WordStrip final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WordStrip)
public:
    explicit WordStrip(QWidget* parent = nullptr);

    // The words of every segment, one list per row (empty lists: no times for that row).
    void setWords(const QList<QList<TimedWord>>& words);
    bool hasWords() const { return !m_words.isEmpty(); }
    // Shows row's words, the one at positionMs lit; row -1 or a row without words hides it.
    void show(int row, qint64 positionMs);
    // The row's text is now text: when its words no longer say it, they are not shown again.
    void textChanged(int row, const QString& text);

    int row() const { return m_row; }
    // The word lit, -1 for none.
    int litWord() const { return m_lit; }

signals:
    void playFrom(qint64 positionMs);

private:
    void render();

    QList<QList<TimedWord>> m_words;
    int m_row = -1;
    int m_lit = -1;
};
