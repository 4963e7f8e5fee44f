#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class ProcessRunner;

// Converts one media file into the 16 kHz two-channel WAV the recognizer reads. The
// converter runs with nothing captured and its standard input closed.
class ConversionJob final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversionJob)
public:
    explicit ConversionJob(QObject* parent = nullptr);
    ~ConversionJob() override;

    // The converter's argument string: ` -i "MEDIA" -ar 16000 -ac 2 "WAV"`.
    static QString argumentText(const QString& mediaFile, const QString& wavFile);
    // The same seven arguments, built directly from their parts so that no character of a
    // path can change their grouping.
    static QStringList argumentList(const QString& mediaFile, const QString& wavFile);

    void start(const QString& ffmpegExe, const QString& mediaFile, const QString& wavFile);
    void stop();
    bool isRunning() const;

signals:
    // The converter ended; converted is true for exit code 0 only.
    void finished(bool converted);
    void failedToStart(const QString& message);

private:
    std::unique_ptr<ProcessRunner> m_runner;
    bool m_running = false;
};
