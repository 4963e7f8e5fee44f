#pragma once

#include <QObject>

// Turns the system's requests to end the program (SIGTERM, SIGINT and SIGHUP on POSIX
// systems: a logout, a shutdown, kill, Ctrl+C) into a signal on the UI thread, so that the
// program can close as if the user had closed its window.
class TerminationSignals final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)
public:
    // One per program; it takes over the three signals for its lifetime.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void requested();

private:
    class Watch;
    Watch* m_watch = nullptr;
};
