#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Runs one child process and reports on it through signals on the calling (UI) thread.
class ProcessRunner : public QObject {
    Q_OBJECT
public:
    enum class Channel { StandardOutput, StandardError };
    enum class Pipes {
        None,     // output and error are discarded, nothing is captured
        Separate, // standard output and standard error each get a pipe of their own
        // As Separate, and standard input is a pipe that writeInput() fills (a helper fed a
        // stream); closeInput() ends it.
        SeparateWithInput
    };

    using QObject::QObject;
    ~ProcessRunner() override = default;

    // Standard input is closed unless Pipes::SeparateWithInput, so a child can never wait for
    // an answer on it.
    virtual void start(const QString& program, const QStringList& arguments, Pipes pipes) = 0;
    virtual void setEnvironmentValue(const QString& name, const QString& value) = 0;
    // The most data memory the next children may take, in bytes (0: no limit); where the
    // system cannot limit a child, nothing.
    virtual void setMemoryLimit(qint64 bytes) = 0;

    virtual bool isRunning() const = 0;
    virtual qint64 bytesAvailable(Channel channel) const = 0;
    virtual QByteArray read(Channel channel, qint64 maxBytes) = 0;

    // With Pipes::SeparateWithInput: bytes for the child's standard input, buffered until it
    // takes them; false when the child does not run or has no such pipe.
    virtual bool writeInput(const QByteArray& bytes) {
        Q_UNUSED(bytes);
        return false;
    }
    // The child reads to the end of its input.
    virtual void closeInput() {}

    // After finished(): the exit code; the code asked for when terminate() ended the child.
    virtual int exitCode() const = 0;
    // After finished(): the child died of a signal (or crashed) that nobody asked for;
    // exitCode() then holds the signal number or the system's crash code.
    virtual bool crashed() const = 0;

    // Ends a running child and makes exitCode() report the given code; nothing when the
    // child has ended already.
    virtual void terminate(int exitCode) = 0;

    // Stops a running child where it is, and lets it go on; false when the child is not
    // running or the system cannot do it. A paused child that is terminated is let go on
    // first, so that it can end.
    virtual bool pause() { return false; }
    virtual bool resume() { return false; }

signals:
    void readyRead(ProcessRunner::Channel channel);
    // Emitted once when the child has ended and everything it wrote can be read.
    void finished();
    // Emitted instead of finished() when the child cannot be started at all.
    void failedToStart(const QString& message);
};

// The runner on QProcess.
std::unique_ptr<ProcessRunner> createProcessRunner(QObject* parent = nullptr);

// Makes the runner of one job; tests give one that plays a child's part. An empty factory
// stands for createProcessRunner.
using ProcessRunnerFactory = std::function<std::unique_ptr<ProcessRunner>()>;
