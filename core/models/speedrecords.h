#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One speed check of one model on one machine.
struct SpeedRecord {
    QString machine;   // machineId() of the machine it ran on
    QString modelFile; // the model's file name, without its folder
    int threads = 0;
    double audioSeconds = 0;
    double elapsedSeconds = 0;
    QDateTime when;

    // Seconds of audio per second of work ("12.3× real time"); 0 when unknown.
    double speed() const { return elapsedSeconds > 0 ? audioSeconds / elapsedSeconds : 0; }
};

// The speed checks kept in a small file beside the settings, one line per machine and
// model; a newer check of the same pair replaces the older. Other machines' lines (a home
// folder shared between computers) are kept as they are.
class SpeedRecords final {
public:
    explicit SpeedRecords(QString file);

    static QString besideSettings(const QString& settingsFile);
    // This computer: the system's machine id, else its host name.
    static QString machineId();

    const QString& file() const { return m_file; }
    std::optional<SpeedRecord> find(const QString& machine, const QString& modelFile) const;
    // This machine's record of a model file (a path or a file name).
    std::optional<SpeedRecord> forModel(const QString& modelFile) const;
    // False, and why, when the file cannot be written.
    bool store(const SpeedRecord& record, QString* error) const;

    // The lines of the file's text that can be read; the others are dropped.
    static QList<SpeedRecord> parse(const QByteArray& text);
    static QByteArray format(const QList<SpeedRecord>& records);

private:
    QString m_file;
};

namespace speedtexts {
// "12.3× real time", "0.8× real time".
QString speed(double speed);
// "about 40 s", "about 14 min", "about 2 h 5 min".
QString estimate(double seconds);
// "Small: about 14 min for this file".
QString forFile(const QString& modelName, double mediaSeconds, double speed);
} // namespace speedtexts
