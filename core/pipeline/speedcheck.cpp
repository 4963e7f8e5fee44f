#include "core/pipeline/speedcheck.h"

#include "core/jobs/threadrule.h"
#include "core/jobs/wavinfo.h"
#include "core/jobs/wavslice.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QFile>

namespace {

QString sliceSuffix() {
    return QStringLiteral(".speed.wav");
}
// The runs' raw logs: the slice's name + ".speed.out.txt".
QString logSuffix() {
    return QStringLiteral(".speed.out.txt");
}

} // namespace

SpeedCheck::SpeedCheck(ProcessRunnerFactory runnerFactory, QObject* parent)
    : QObject(parent)
    , m_runnerFactory(std::move(runnerFactory)) {}

SpeedCheck::~SpeedCheck() {
    // The child goes with its job, before the slice it reads.
    delete m_job;
}

bool SpeedCheck::start(const SpeedCheckRequest& request) {
    Q_ASSERT(!m_running);
    m_request = request;
    m_results.clear();
    m_failure.clear();
    m_next = 0;
    m_stopped = false;
    m_slice.take(request.temporaryDirectory, {sliceSuffix(), logSuffix()});
    const double fileSeconds = wavDurationSeconds(request.wavFile).value_or(0);
    m_sliceSeconds = writeWavSlice(request.wavFile, m_slice.name() + sliceSuffix(),
                                   centredSliceStart(fileSeconds, kSliceSeconds), kSliceSeconds);
    if (m_sliceSeconds <= 0) {
        m_slice.release();
        m_failure = QStringLiteral("%1 holds no audio that can be read").arg(request.wavFile);
        return false;
    }
    m_running = true;
    // As for a job: other programs' load counts from here.
    m_loadMark = processorinfo::times();
    runNext();
    return true;
}

void SpeedCheck::runNext() {
    if (m_stopped || m_next >= m_request.models.size()) {
        m_running = false;
        m_slice.release();
        emit finished(m_stopped);
        return;
    }
    const SpeedCheckModel& model = m_request.models.at(m_next);
    TranscriptionRequest job;
    job.whisperExe = m_request.whisperExe;
    job.finalBase = m_slice.name() + QStringLiteral(".speed");
    job.temporaryDirectory = m_request.temporaryDirectory;
    WhisperArguments& args = job.arguments;
    args.extraOptions = model.options;
    args.languageCode = m_request.languageCode;
    args.modelFile = model.modelFile;
    args.threads = m_threads = threadrule::forJob(
        m_request.threads,
        threadrule::withLoadSince(processorinfo::current(), m_loadMark, processorinfo::times()));
    args.additionalArguments = m_request.additionalArguments;
    for (const QString& argument : m_request.additionalArguments)
        args.additionalText += QLatin1Char(' ') + argument;
    args.wavFile = m_slice.name() + sliceSuffix();
    job.environment = m_request.environment;
    job.device = m_request.device;
    m_job = new TranscriptionJob(std::move(job), m_runnerFactory, this);
    connect(m_job, &TranscriptionJob::output, this, &SpeedCheck::output);
    connect(m_job, &TranscriptionJob::finished, this, &SpeedCheck::jobFinished);
    const QString text = m_job->prepare();
    emit modelStarted(m_next, int(m_request.models.size()), text);
    m_clock.start();
    m_job->start();
}

void SpeedCheck::jobFinished(const TranscriptionResult& result) {
    const qint64 elapsedMs = m_clock.elapsed();
    m_job->deleteLater();
    m_job = nullptr;
    m_loadMark = processorinfo::times();
    SpeedCheckResult done;
    done.model = m_request.models.at(m_next);
    done.mediaSeconds = m_request.mediaSeconds;
    done.succeeded = result.succeeded();
    if (!done.succeeded) {
        const QStringList lines = result.logLines();
        done.failure = result.outcome == TranscriptionResult::Outcome::Halted
                           ? QStringLiteral("stopped")
                       : !result.startFailure.isEmpty() ? result.startFailure
                       : !result.errorLine.isEmpty()    ? result.errorLine
                       : lines.isEmpty()                ? result.statusText()
                                                        : lines.last();
    }
    SpeedRecord& record = done.record;
    record.machine = SpeedRecords::machineId();
    record.modelFile = paths::fileName(done.model.modelFile);
    record.threads = m_threads;
    record.audioSeconds = m_sliceSeconds;
    record.elapsedSeconds = double(qMax<qint64>(1, elapsedMs)) / 1000;
    record.when = QDateTime::currentDateTimeUtc();
    m_results << done;
    ++m_next;
    emit modelFinished(done);
    runNext();
}

void SpeedCheck::stop() {
    if (!m_running)
        return;
    m_stopped = true;
    if (m_job)
        m_job->stop();
}

QString speechSampleWav() {
    const QString sample = QStringLiteral(":/speech/speech-sample.wav");
    return QFile::exists(sample) ? sample : QString();
}

QString speedCheckTable(const QList<SpeedCheckResult>& results) {
    const bool forFile = !results.isEmpty() && results.first().mediaSeconds > 0;
    QList<QStringList> rows = {{QStringLiteral("model"), QStringLiteral("threads"),
                                QStringLiteral("seconds"), QStringLiteral("speed")}};
    if (forFile)
        rows.first() << QStringLiteral("this file");
    for (const SpeedCheckResult& result : results) {
        QStringList row = {result.model.name, QString::number(result.record.threads)};
        if (!result.succeeded) {
            row << QStringLiteral("-") << QStringLiteral("failed: ") + result.failure;
        } else {
            row << QString::number(result.record.elapsedSeconds, 'f', 1)
                << speedtexts::speed(result.record.speed());
            if (forFile)
                row << speedtexts::estimate(result.mediaSeconds / result.record.speed());
        }
        rows << row;
    }
    QList<int> widths;
    for (const QStringList& row : rows)
        for (int i = 0; i < row.size(); ++i) {
            if (widths.size() <= i)
                widths << 0;
            widths[i] = qMax(widths.at(i), int(row.at(i).size()));
        }
    QString text;
    for (const QStringList& row : rows) {
        QString line;
        for (int i = 0; i < row.size(); ++i)
            line += (i + 1 < row.size() ? row.at(i).leftJustified(widths.at(i) + 2) : row.at(i));
        text += line + QLatin1Char('\n');
    }
    return text;
}
