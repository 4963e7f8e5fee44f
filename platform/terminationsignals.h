#pragma once

#include <QObject>

// Turns the system's requests to end the program (SIGTERM, SIGINT and SIGHUP on POSIX
// systems: a logout, a shutdown, kill, Ctrl+C; a console's Ctrl+C and close on Windows) into a
// signal on the UI thread, so that the program can close as if the user had closed its window,
// or the command line stop its children and end.
class TerminationSignals final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)
public:
    // One per program; it takes over the three signals for its lifetime.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // The exit status a program ends with after that signal: 128 + its number (130 for
    // Ctrl+C), as a shell reports it.
    static int exitStatusFor(int signalNumber) { return 128 + signalNumber; }

signals:
    // signalNumber: SIGTERM, SIGINT or SIGHUP; the first of several that came at once.
    void requested(int signalNumber);

private:
    class Watch;
    Watch* m_watch = nullptr;
};
