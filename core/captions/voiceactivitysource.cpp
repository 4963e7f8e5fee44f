/*
 * Runs a child process that takes sound samples and answers in lines, and turns those lines into
 * one speech-or-pause signal per window. start() launches the child, feed() writes to its input,
 * finish() closes that input and starts the end timer, and the child's exit leads to ended() or
 * failed(). The flags m_finishing, m_stopping and m_failed are shared by these steps: they decide
 * whether an exit is expected, and after stop() or a failure no more signals go out.
 */
#include "core/captions/voiceactivitysource.h"

#include "core/captions/voiceactivitylines.h"
#include "core/jobs/recognizermemory.h"
#include "platform/systemmemory.h"

#include <QFileInfo>

VoiceActivitySource::VoiceActivitySource(VoiceActivitySetup setup,
                                         ProcessRunnerFactory runnerFactory, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_runnerFactory(std::move(runnerFactory)) {
    m_endTimer.setSingleShot(true);
    m_endTimer.setInterval(kEndTimeoutMs);
    connect(&m_endTimer, &QTimer::timeout, this,
            [this] { fail(tr("the helper did not end after the last sound")); });
}

VoiceActivitySource::~VoiceActivitySource() {
    stop();
}

qint64 VoiceActivitySource::memoryLimit() const {
    // The helper holds one window of samples at a time.
    return recognizermemory::limitFor(QFileInfo(m_setup.modelFile).size(), 0,
                                      systemmemory::physicalBytes());
}

void VoiceActivitySource::start() {
    // The runner is kept after its child ends, so one object runs one child: a later start() does
    // nothing.
    if (m_runner)
        return;
    m_runner = m_runnerFactory ? m_runnerFactory() : createProcessRunner();
    connect(
        m_runner.get(), &ProcessRunner::readyRead, this, [this](ProcessRunner::Channel channel) {
            if (channel == ProcessRunner::Channel::StandardOutput) {
                readOutput();
                return;
            }
            // Only the end is kept: it holds the reason when the helper ends.
            m_errorTail = (m_errorTail + m_runner->read(channel, m_runner->bytesAvailable(channel)))
                              .right(4096);
        });
    connect(m_runner.get(), &ProcessRunner::finished, this, &VoiceActivitySource::onChildFinished);
    connect(m_runner.get(), &ProcessRunner::failedToStart, this, [this](const QString& message) {
        fail(tr("the helper could not be started: %1").arg(message));
    });
    m_runner->setMemoryLimit(memoryLimit());
    m_runner->start(m_setup.helperProgram,
                    {voiceactivity::helperArgument(), m_setup.modelFile, m_setup.libraryFolder},
                    ProcessRunner::Pipes::SeparateWithInput);
}

void VoiceActivitySource::feed(const QByteArray& pcm) {
    // Samples are written even before the helper is ready. After finish(), stop() or a failure
    // they are dropped without a word.
    if (m_runner && !m_failed && !m_finishing && !m_stopping && !m_runner->writeInput(pcm))
        fail(tr("the helper does not take the sound"));
}

void VoiceActivitySource::finish() {
    if (!m_runner || m_failed || m_finishing || m_stopping)
        return;
    // Set before the input closes, because onChildFinished() takes an exit without this flag for
    // an early end.
    m_finishing = true;
    m_runner->closeInput();
    m_endTimer.start();
}

void VoiceActivitySource::stop() {
    // Set first, so that the exit caused by terminate() is not reported as a failure.
    m_stopping = true;
    m_endTimer.stop();
    if (m_runner)
        m_runner->terminate(0);
}

void VoiceActivitySource::readOutput() {
    QByteArray bytes =
        m_partialLine +
        m_runner->read(ProcessRunner::Channel::StandardOutput,
                       m_runner->bytesAvailable(ProcessRunner::Channel::StandardOutput));
    // Output arrives in pieces that may end inside a line. From "0.900\n0.1" the index is 5: "0.1"
    // waits in m_partialLine and "0.900\n" is parsed now. Without a newline the index is -1, so
    // everything waits and nothing is parsed.
    const qsizetype lastEnd = bytes.lastIndexOf('\n');
    m_partialLine = bytes.mid(lastEnd + 1);
    bytes.truncate(lastEnd + 1);
    for (const QByteArray& line : bytes.split('\n')) {
        // Checked for each line, since a slot on windowDecided() may call stop() while lines are
        // left.
        if (m_failed || m_stopping)
            return;
        if (line.isEmpty())
            continue;
        if (!m_ready && line.trimmed() == voiceactivity::readyLine()) {
            m_ready = true;
            continue;
        }
        const std::optional<float> probability = voiceactivity::parseProbabilityLine(line);
        // A probability before "ready" is refused like any unreadable line, and so is a second
        // "ready".
        if (!m_ready || !probability) {
            fail(tr("the helper said \"%1\"").arg(QString::fromUtf8(line.trimmed())));
            return;
        }
        const float p = probability.value_or(0.0f);
        // The threshold depends on the state before. Starting in a pause, 0.6 begins speech, 0.4
        // keeps it (at least 0.35), 0.3 ends it, and another 0.4 stays a pause because it is below
        // 0.5.
        m_speech = p >= (m_speech ? kSpeechEnds : kSpeechStarts);
        emit windowDecided(m_speech);
    }
}

void VoiceActivitySource::onChildFinished() {
    m_endTimer.stop();
    if (m_stopping || m_failed)
        return;
    // Lines written just before the exit may still be unread. They are decided before ended() is
    // emitted, and one of them can itself cause a failure.
    readOutput();
    if (m_failed)
        return;
    // Exit code 0 alone is not enough: without finish() before it, the helper left too early.
    if (m_finishing && m_runner->exitCode() == 0 && !m_runner->crashed()) {
        emit ended();
        return;
    }
    // The helper's reason, without the program's name in front.
    QString last = QString::fromUtf8(m_errorTail.trimmed().split('\n').last().trimmed());
    if (last.startsWith(QLatin1String("varundo: ")))
        last = last.mid(9);
    if (m_runner->crashed())
        fail(tr("the helper crashed (signal %1)").arg(m_runner->exitCode()));
    else
        fail(last.isEmpty() ? tr("the helper ended (status %1)").arg(m_runner->exitCode()) : last);
}

void VoiceActivitySource::fail(const QString& reason) {
    if (m_failed || m_stopping)
        return;
    // Set before terminate() and the signal, so that the exit that follows does not report a
    // second failure.
    m_failed = true;
    m_endTimer.stop();
    if (m_runner)
        m_runner->terminate(1);
    emit failed(reason);
}
