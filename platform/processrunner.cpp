#include "platform/processrunner.h"

#include "platform/childprocess.h"

#include <QHash>
#include <QMetaObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <optional>

namespace {

// How long a child may take to end after the polite request before it is killed.
constexpr int kTerminateGraceMs = 2000;

class QProcessRunner final : public ProcessRunner {
    Q_OBJECT
public:
    explicit QProcessRunner(QObject* parent);
    ~QProcessRunner() override;

    void start(const QString& program, const QStringList& arguments, Pipes pipes) override;
    void setEnvironmentValue(const QString& name, const QString& value) override;
    void setMemoryLimit(qint64 bytes) override { m_memoryLimit = bytes; }
    bool isRunning() const override;
    qint64 bytesAvailable(Channel channel) const override;
    QByteArray read(Channel channel, qint64 maxBytes) override;
    bool writeInput(const QByteArray& bytes) override;
    void closeInput() override;
    int exitCode() const override;
    bool crashed() const override;
    void terminate(int exitCode) override;
    bool pause() override;
    bool resume() override;

private:
    Q_DISABLE_COPY_MOVE(QProcessRunner)

    void selectChannel(Channel channel) const;
    void onErrorOccurred(QProcess::ProcessError error);
    void onFinished();

    QProcess* const m_process;
    QTimer m_killTimer;
    QHash<QString, QString> m_addedEnvironment;
    bool m_pipes = false;
    bool m_input = false;
    qint64 m_memoryLimit = 0;
    std::optional<int> m_requestedExitCode;
    bool m_paused = false;
};

QProcessRunner::QProcessRunner(QObject* parent)
    : ProcessRunner(parent)
    , m_process(new QProcess(this)) {
    m_killTimer.setSingleShot(true);
    m_killTimer.setInterval(kTerminateGraceMs);
    connect(&m_killTimer, &QTimer::timeout, this, [this] {
        if (isRunning())
            m_process->kill();
    });
    connect(m_process, &QProcess::readyReadStandardOutput, this,
            [this] { emit readyRead(Channel::StandardOutput); });
    connect(m_process, &QProcess::readyReadStandardError, this,
            [this] { emit readyRead(Channel::StandardError); });
    connect(m_process, &QProcess::finished, this, &QProcessRunner::onFinished);
    connect(m_process, &QProcess::errorOccurred, this, &QProcessRunner::onErrorOccurred);
}

QProcessRunner::~QProcessRunner() {
    // Nobody listens any more.
    m_process->disconnect(this);
    // Destroyed with its child running, QProcess would warn on standard error and wait for the
    // child: it is killed instead and left to go once the child has ended.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->setParent(nullptr);
        connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
        m_process->kill();
    }
}

void QProcessRunner::start(const QString& program, const QStringList& arguments, Pipes pipes) {
    if (isRunning()) {
        qWarning("ProcessRunner: start() while a child is still running");
        return;
    }
    m_requestedExitCode.reset();
    m_paused = false;
    m_pipes = pipes != Pipes::None;
    m_input = pipes == Pipes::SeparateWithInput;
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    // An empty name takes back an earlier redirection of the same object.
    m_process->setStandardInputFile(m_input ? QString() : QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    const QString discard = m_pipes ? QString() : QProcess::nullDevice();
    m_process->setStandardOutputFile(discard);
    m_process->setStandardErrorFile(discard);
    if (!m_addedEnvironment.isEmpty()) {
        // Taken at each start, so the child sees the application's environment of that moment.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = m_addedEnvironment.cbegin(); it != m_addedEnvironment.cend(); ++it)
            environment.insert(it.key(), it.value());
        m_process->setProcessEnvironment(environment);
    }
    childprocess::prepare(*m_process, m_memoryLimit);
    m_process->start(m_input ? QIODevice::ReadWrite : QIODevice::ReadOnly);
}

void QProcessRunner::setEnvironmentValue(const QString& name, const QString& value) {
    m_addedEnvironment.insert(name, value);
}

bool QProcessRunner::isRunning() const {
    return m_process->state() != QProcess::NotRunning;
}

void QProcessRunner::selectChannel(Channel channel) const {
    m_process->setReadChannel(channel == Channel::StandardOutput ? QProcess::StandardOutput
                                                                 : QProcess::StandardError);
}

qint64 QProcessRunner::bytesAvailable(Channel channel) const {
    if (!m_pipes)
        return 0;
    selectChannel(channel);
    return m_process->bytesAvailable();
}

QByteArray QProcessRunner::read(Channel channel, qint64 maxBytes) {
    if (!m_pipes || maxBytes <= 0)
        return {};
    selectChannel(channel);
    return m_process->read(maxBytes);
}

bool QProcessRunner::writeInput(const QByteArray& bytes) {
    if (!m_input || !isRunning())
        return false;
    return m_process->write(bytes) == bytes.size();
}

void QProcessRunner::closeInput() {
    if (m_input && isRunning())
        m_process->closeWriteChannel();
}

int QProcessRunner::exitCode() const {
    return m_requestedExitCode.value_or(m_process->exitCode());
}

bool QProcessRunner::crashed() const {
    return !m_requestedExitCode && m_process->exitStatus() == QProcess::CrashExit;
}

void QProcessRunner::terminate(int exitCode) {
    // The first request decides the code, as if the child had ended with it at once.
    if (!isRunning() || m_requestedExitCode)
        return;
    m_requestedExitCode = exitCode;
    const bool mayIgnore = childprocess::askToEnd(*m_process);
    // A stopped child hears the request only once it goes on.
    resume();
    if (mayIgnore)
        m_killTimer.start();
}

bool QProcessRunner::pause() {
    if (!isRunning() || m_paused)
        return m_paused;
    m_paused = childprocess::suspend(m_process->processId(), true);
    return m_paused;
}

bool QProcessRunner::resume() {
    if (!m_paused)
        return false;
    m_paused = false;
    return isRunning() && childprocess::suspend(m_process->processId(), false);
}

void QProcessRunner::onErrorOccurred(QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart)
        return;
    const QString message = QStringLiteral("Failed to execute ") + m_process->program() +
                            QStringLiteral(" : ") + m_process->errorString();
    // Delivered from the event loop, so that start() has always returned before anyone hears
    // of the failure, as with every other signal of the runner.
    QMetaObject::invokeMethod(
        this, [this, message] { emit failedToStart(message); }, Qt::QueuedConnection);
}

void QProcessRunner::onFinished() {
    m_killTimer.stop();
    m_paused = false;
    emit finished();
}

} // namespace

std::unique_ptr<ProcessRunner> createProcessRunner(QObject* parent) {
    return std::make_unique<QProcessRunner>(parent);
}

#include "processrunner.moc"
