#pragma once

#include "platform/processrunner.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// A child process that the test plays: it prints, exits, crashes or fails to start when the
// test says so, and records how it was started and what was asked of it. Nothing runs and
// nothing waits; every signal is emitted from the call that causes it.
class FakeRunner final : public ProcessRunner {
public:
    using ProcessRunner::ProcessRunner;

    // How it was started.
    QString program;
    QStringList arguments;
    Pipes pipes = Pipes::None;
    QHash<QString, QString> environment;
    qint64 memoryLimit = 0;
    bool started = false;
    // What was written to its standard input, and whether that was closed.
    QByteArray input;
    bool inputClosed = false;
    // Every code that terminate() was called with while the child ran.
    QList<int> terminateRequests;
    // When set, a terminate() ends the child at the next turn of the event loop, as a child
    // that obeys the request does.
    bool endsWhenTerminated = true;
    // Stopped where it is by pause(), until resume() or its end.
    bool paused = false;

    // The child prints: the bytes wait on the pipe, and the job hears of them.
    void print(Channel channel, const QByteArray& bytes) {
        if (pipes == Pipes::None)
            return;
        m_pending[int(channel)] += bytes;
        emit readyRead(channel);
    }
    void printOut(const QByteArray& bytes) { print(Channel::StandardOutput, bytes); }
    void printError(const QByteArray& bytes) { print(Channel::StandardError, bytes); }
    // The child ends by itself with the code, or dies of a signal nobody asked for.
    void exit(int code) { end(code, false); }
    void crash(int signal) { end(signal, true); }
    // The program cannot be started; reported as the real runner does, after start().
    void failToStart(const QString& message) {
        m_running = false;
        emit failedToStart(message);
    }

    void start(const QString& startedProgram, const QStringList& startedArguments,
               Pipes startedPipes) override {
        program = startedProgram;
        arguments = startedArguments;
        pipes = startedPipes;
        started = true;
        m_running = true;
    }
    void setEnvironmentValue(const QString& name, const QString& value) override {
        environment.insert(name, value);
    }
    void setMemoryLimit(qint64 bytes) override { memoryLimit = bytes; }
    bool isRunning() const override { return m_running; }
    bool pause() override {
        paused = paused || m_running;
        return paused;
    }
    bool resume() override {
        const bool wasPaused = paused;
        paused = false;
        return wasPaused && m_running;
    }
    qint64 bytesAvailable(Channel channel) const override { return m_pending[int(channel)].size(); }
    QByteArray read(Channel channel, qint64 maxBytes) override {
        QByteArray& pending = m_pending[int(channel)];
        const QByteArray chunk = pending.left(maxBytes);
        pending.remove(0, chunk.size());
        return chunk;
    }
    bool writeInput(const QByteArray& bytes) override {
        if (!m_running || pipes != Pipes::SeparateWithInput || inputClosed)
            return false;
        input += bytes;
        return true;
    }
    void closeInput() override { inputClosed = true; }
    int exitCode() const override { return m_requestedCode.value_or(m_exitCode); }
    bool crashed() const override { return !m_requestedCode && m_crashed; }
    void terminate(int code) override {
        if (!m_running)
            return;
        terminateRequests << code;
        if (m_requestedCode)
            return;
        m_requestedCode = code;
        // A stopped child hears the request only once it goes on.
        paused = false;
        if (endsWhenTerminated)
            QTimer::singleShot(0, this, [this] {
                if (m_running)
                    end(15, true);
            });
    }

private:
    void end(int code, bool bySignal) {
        if (!m_running)
            return;
        m_running = false;
        paused = false;
        m_exitCode = code;
        m_crashed = bySignal;
        emit finished();
    }

    QByteArray m_pending[2];
    bool m_running = false;
    int m_exitCode = 0;
    bool m_crashed = false;
    std::optional<int> m_requestedCode;
};

// Hands out fake runners to the jobs and keeps track of them; onStart lets a test script a
// child at the moment a job creates its runner.
class FakeRunners final {
public:
    ProcessRunnerFactory factory() {
        return [this] {
            auto runner = std::make_unique<FakeRunner>();
            m_runners.append(runner.get());
            return std::unique_ptr<ProcessRunner>(std::move(runner));
        };
    }
    int count() const { return int(m_runners.size()); }
    // The newest runner; null once its job has destroyed it.
    FakeRunner* last() const { return m_runners.isEmpty() ? nullptr : m_runners.last().data(); }
    FakeRunner* at(int index) const { return m_runners.value(index).data(); }

private:
    QList<QPointer<FakeRunner>> m_runners;
};
