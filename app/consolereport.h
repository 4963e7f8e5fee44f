#pragma once

#include <QString>

#include <cstdio>
#include <functional>
#include <optional>

// What the command-line mode prints. One line per file as it starts and as it ends, and the
// summary, on standard output; the progress of the running file on standard error: one line
// that rewrites itself on a terminal, else a line at every tenth of the way.
class ConsoleReport final {
public:
    ConsoleReport(std::FILE* out, std::FILE* err, bool errIsTerminal);

    // "File 2 of 5: talk.mp3"
    void fileStarted(int position, int total, const QString& mediaFile);
    void progress(std::optional<int> percent, std::optional<qint64> remainingMs);
    // "talk.mp3: done: talk-it.txt, talk-it.srt" or "talk.mp3: failed: reason".
    void fileEnded(const QString& mediaFile, const QString& stateText);
    // A line on standard error (a warning, or the recognizer's output with --verbose); the
    // progress line is taken away first and comes back with the next progress.
    void note(const QString& text);
    void summary(const QString& text);

    // "42 % (1:05 left)"
    static QString progressText(std::optional<int> percent, std::optional<qint64> remainingMs);

    // Writes the text in the local encoding and flushes the stream; false when it could not
    // be written (a closed pipe, a full disk).
    static bool write(std::FILE* stream, const QString& text);

    // Runs once when a stream of the report can no longer be written (its reader has gone);
    // from then on nothing more is written to that stream.
    std::function<void()> outputClosed;

private:
    void clearProgressLine();
    void put(std::FILE* stream, const QString& text);

    std::FILE* m_out;
    std::FILE* m_err;
    bool m_terminal;
    bool m_progressShown = false;
    int m_lastDecile = -1;
    bool m_outClosed = false;
    bool m_errClosed = false;
};
