#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Subtitles into a video with ffmpeg: as a subtitle track (the streams copied, nothing
// re-encoded) or burned into the picture (the subtitles filter, with libass; the audio
// copied). The pure parts: names, arguments, and the reading of ffmpeg's progress.
namespace subtitledvideo {

enum class Mode { Track, BurnIn };

// The new file beside the video: the transcript's name with "-subtitled" and the video's
// extension ("talk-it.srt" and "talk.mp4" give "talk-it-subtitled.mp4").
QString outputFor(const QString& transcriptPath, const QString& videoPath);
// Where ffmpeg writes until it has finished: beside the output, under a name each run reserves
// for itself (two runs for one output at once must not share it), ending in the output's
// extension so that ffmpeg picks the same container. The reservation is the folder, the
// prefix, a number and ".tmp"; the partial file is the reservation followed by the extension
// ("talk-it-subtitled.part00000.tmp.mp4").
struct PartialName {
    QString folder;
    QString prefix;    // "talk-it-subtitled.part"
    QString extension; // ".mp4"
};
PartialName partialFor(const QString& outputPath);

// The subtitles to use for a transcript: an ASS transcript beside it (same name, ".ass"),
// which keeps its styling, when there is one and the subtitles are burned in or go into
// Matroska (which keeps ASS); else the transcript itself.
QString sourceFor(const QString& transcriptPath, Mode mode, const QString& outputPath);

// The codec of a subtitle track in the output's container: MP4 and MOV take mov_text, Matroska
// keeps SubRip or ASS as they are, WebM takes WebVTT; empty where the container takes none.
QString trackCodec(const QString& outputPath, const QString& subtitleExtension);

// The subtitle file as a value of the subtitles filter, escaped for the option and then for
// the filter graph, so that no character of a path can end the value.
QString filterValue(const QString& subtitlePath);

// ffmpeg's arguments: the video, the subtitles, what is copied or encoded, the progress on
// standard output, the partial file last.
QStringList arguments(Mode mode, const QString& videoPath, const QString& subtitlePath,
                      const QString& partialPath);

// Reads ffmpeg's run: its "-progress" lines on standard output and the length of the input
// ("Duration: 00:10:00.00") from its standard error.
class Progress final {
public:
    void feedProgress(const QByteArray& bytes);
    void feedLog(const QByteArray& bytes);

    std::optional<qint64> durationMs() const { return m_durationMs; }
    qint64 doneMs() const { return m_doneMs; }
    bool ended() const { return m_ended; }
    // Once the length is known: 0 to 100.
    std::optional<int> percent() const;
    // Once some of it is done: the time left at the speed so far.
    std::optional<qint64> remainingMs(qint64 elapsedMs) const;

private:
    QByteArray m_progressPartial;
    QByteArray m_logPartial;
    std::optional<qint64> m_durationMs;
    qint64 m_doneMs = 0;
    bool m_ended = false;
};

} // namespace subtitledvideo
