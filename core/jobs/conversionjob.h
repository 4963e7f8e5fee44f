#pragma once

#include "core/jobs/pieceplan.h"
#include "core/jobs/temporaryname.h"
#include "platform/processrunner.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// How a conversion ended.
struct ConversionResult {
    bool converted = false; // the converter ended with exit code 0
    QString startFailure;   // the runner's message when the converter could not be started
    QString errorLine;      // the converter's last line on standard error, empty when none
    // The recording was too long for a two-channel WAV and was converted to one channel.
    bool mono = false;
    // The recording is too long for one WAV with the channels the job needs: nothing was
    // converted, and a transcription converts it a piece at a time.
    bool needsPieces = false;
    std::optional<double> recordingSeconds; // the length the converter told
};

namespace conversiontexts {
inline QString pieces() {
    return QStringLiteral("The recording is too long for one WAV file (4 GiB): it is converted "
                          "and transcribed in pieces cut at pauses, and their transcripts are "
                          "joined.");
}
inline QString mono() {
    return QStringLiteral("The recording is too long for a two-channel WAV file (4 GiB): it is "
                          "converted to one channel, which is what the recognizer reads; "
                          "speakers cannot be told apart by channel.");
}
} // namespace conversiontexts
Q_DECLARE_METATYPE(ConversionResult)

// A part of a recording, in milliseconds from its start.
struct MediaPart {
    qint64 fromMs = 0;
    qint64 toMs = 0;
};

// Converts one media file into the 16 kHz two-channel WAV the recognizer reads; a recording
// whose two-channel WAV would pass the 4 GiB a WAV can describe (about 18.6 hours) is
// converted again to one channel as soon as the converter tells its length. The job owns
// the WAV: it takes its name, and deletes the file and gives the name back when it is
// destroyed, so the WAV lives exactly as long as the job. The converter runs with its
// standard input closed; of what it prints, only the end of its standard error is kept, to
// say why a conversion failed.
class ConversionJob final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversionJob)
public:
    ConversionJob(const QString& ffmpegExe, const QString& mediaFile,
                  ProcessRunnerFactory runnerFactory = {}, QObject* parent = nullptr);
    ~ConversionJob() override;

    // The converter's argument string: ` -i "MEDIA" -ar 16000 -ac 2 "WAV"`.
    static QString argumentText(const QString& mediaFile, const QString& wavFile);
    // The same seven arguments, built directly from their parts so that no character of a
    // path can change their grouping.
    static QStringList argumentList(const QString& mediaFile, const QString& wavFile,
                                    int channels = 2);
    // The same for a part only. ffmpeg seeks in the input to a second before the part (fast,
    // and the decoder starts up there) and drops the rest up to it from the output, so the
    // WAV holds what a conversion of the whole recording holds from the part's start.
    static QStringList argumentList(const QString& mediaFile, const QString& wavFile, int channels,
                                    const MediaPart& part);
    // The most bytes a WAV can describe: its sizes are 32-bit.
    static qint64 wavLimitBytes();
    // Whether a WAV of that many seconds and channels passes the limit (by default what a
    // WAV can describe), and how many seconds of that many channels fit under it.
    static bool passesWavLimit(double seconds, int channels, qint64 limitBytes = wavLimitBytes());
    static double secondsUnderLimit(int channels, qint64 limitBytes = wavLimitBytes());
    // The length ffmpeg tells on standard error ("Duration: 20:00:00.00"), in seconds.
    static std::optional<double> durationIn(const QByteArray& standardError);

    // Takes the WAV's name in the folder (empty: the system's temporary folder) and deletes a
    // leftover WAV of a crashed run under it, which would stop the converter. Returns the WAV.
    QString prepare(const QString& temporaryDirectory = QString());
    // Converts only this part of the recording; set before start().
    void setPart(const MediaPart& part) { m_part = part; }
    // Set before start(). The fewest channels the job can do with: 2 keeps the channels of a
    // recording whose speakers are told apart by channel, so that one too long for two
    // channels needs pieces instead of one channel.
    void setChannelsNeeded(int channels) { m_channelsNeeded = channels; }
    // Where the limit lies; lowered only by tests, to cut a short recording into pieces.
    void setWavLimit(qint64 bytes) { m_wavLimit = bytes; }
    // Converts only this piece of the recording, with that many channels; the last piece
    // takes all from its start.
    void setPiece(const MediaPiece& piece, bool last, int channels);
    void start();
    void stop();
    // Stops the running converter where it is, or lets it go on; false when nothing changed.
    bool setPaused(bool paused);
    bool isRunning() const { return m_running; }
    const QString& mediaFile() const { return m_mediaFile; }
    const QString& wavFile() const { return m_wavFile; }

signals:
    void finished(const ConversionResult& result);

private:
    void deleteWav();
    void readOutput(ProcessRunner::Channel channel);
    // Too long for two channels: the converter ends and starts again with one.
    void watchLength(const QByteArray& chunk);
    void restartWithOneChannel();

    QString m_ffmpegExe;
    QString m_mediaFile;
    ProcessRunnerFactory m_runnerFactory;
    TemporaryName m_name;
    QString m_wavFile;
    std::unique_ptr<ProcessRunner> m_runner;
    QByteArray m_errorTail;
    QByteArray m_errorHead; // the start of standard error, where ffmpeg tells the length
    int m_channels = 2;
    std::optional<MediaPart> m_part;
    int m_channelsNeeded = 1;
    qint64 m_wavLimit = wavLimitBytes();
    std::optional<double> m_recordingSeconds;
    bool m_needsPieces = false;
    bool m_restarting = false;
    bool m_running = false;
    bool m_paused = false;
};
