#include "core/models/speedrecords.h"

#include "platform/filesystem.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <cmath>

SpeedRecords::SpeedRecords(QString file)
    : m_file(std::move(file)) {}

QString SpeedRecords::besideSettings(const QString& settingsFile) {
    return paths::join(paths::directoryOf(settingsFile), QStringLiteral("speed-checks.txt"));
}

QString SpeedRecords::machineId() {
    const QByteArray id = QSysInfo::machineUniqueId();
    return id.isEmpty() ? QSysInfo::machineHostName() : QString::fromLatin1(id);
}

QList<SpeedRecord> SpeedRecords::parse(const QByteArray& text) {
    QList<SpeedRecord> records;
    for (const QByteArray& line : text.split('\n')) {
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (fields.size() != 6)
            continue;
        SpeedRecord record;
        record.machine = QString::fromUtf8(fields.at(0));
        record.modelFile = QString::fromUtf8(fields.at(1));
        bool threadsOk = false;
        bool audioOk = false;
        bool elapsedOk = false;
        record.threads = fields.at(2).toInt(&threadsOk);
        record.audioSeconds = fields.at(3).toDouble(&audioOk);
        record.elapsedSeconds = fields.at(4).toDouble(&elapsedOk);
        record.when = QDateTime::fromString(QString::fromLatin1(fields.at(5)), Qt::ISODate);
        if (threadsOk && audioOk && elapsedOk && record.elapsedSeconds > 0 &&
            !record.machine.isEmpty() && !record.modelFile.isEmpty())
            records << record;
    }
    return records;
}

QByteArray SpeedRecords::format(const QList<SpeedRecord>& records) {
    QByteArray text = "# Varundo's speed checks: machine, model file, threads, seconds of audio, "
                      "seconds taken, when\n";
    for (const SpeedRecord& record : records)
        text += record.machine.toUtf8() + '\t' + record.modelFile.toUtf8() + '\t' +
                QByteArray::number(record.threads) + '\t' +
                QByteArray::number(record.audioSeconds, 'f', 2) + '\t' +
                QByteArray::number(record.elapsedSeconds, 'f', 3) + '\t' +
                record.when.toUTC().toString(Qt::ISODate).toLatin1() + '\n';
    return text;
}

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::optional<SpeedRecord> SpeedRecords::find(const QString& machine,
                                              const QString& modelFile) const {
    for (const SpeedRecord& record : parse(readAll(m_file)))
        if (record.machine == machine && record.modelFile == modelFile)
            return record;
    return std::nullopt;
}

std::optional<SpeedRecord> SpeedRecords::forModel(const QString& modelFile) const {
    return find(machineId(), paths::fileName(modelFile));
}

bool SpeedRecords::store(const SpeedRecord& record, QString* error) const {
    QList<SpeedRecord> records = parse(readAll(m_file));
    records.removeIf([&record](const SpeedRecord& old) {
        return old.machine == record.machine && old.modelFile == record.modelFile;
    });
    records << record;
    QDir().mkpath(paths::directoryOf(m_file));
    return filesystem::writeFileAtomically(m_file, format(records), error);
}

namespace speedtexts {

QString speed(double speed) {
    return QStringLiteral("%1\u00d7 real time").arg(speed, 0, 'f', speed < 10 ? 1 : 0);
}

QString estimate(double seconds) {
    const qint64 whole = qint64(std::llround(seconds));
    if (whole < 90)
        return QStringLiteral("about %1 s").arg(qMax<qint64>(1, whole));
    const qint64 minutes = qint64(std::llround(seconds / 60));
    if (minutes < 60)
        return QStringLiteral("about %1 min").arg(minutes);
    return QStringLiteral("about %1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

QString forFile(const QString& modelName, double mediaSeconds, double speed) {
    return QStringLiteral("%1: %2 for this file").arg(modelName, estimate(mediaSeconds / speed));
}

} // namespace speedtexts
