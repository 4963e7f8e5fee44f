#pragma once

#include "core/captions/captionserver.h"
#include "core/captions/speechchunker.h"
#include "core/captions/voiceactivitysource.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// One chunk's text and where its speech lies in the recording.
struct CaptionLine {
    qint64 startMs = 0;
    qint64 endMs = 0;
    qint64 speechEndMs = 0; // where its speech ended, a little before endMs
    QString text;
    // Speech before it was left out to catch up.
    bool afterGap = false;
};

// Captions while a recording runs: the samples it is fed (16 kHz mono, 16-bit) are cut into
// chunks at pauses, each chunk goes to the recognizer that stays loaded (CaptionServer) with
// the previous chunk's text as its prompt, and its text comes back as a line, in order. One
// chunk is transcribed at a time and one more may wait; a chunk that would have to wait
// behind that one replaces it, so the captions never fall more than one chunk behind: the
// status says "catching up…" and the next line is marked as coming after a gap. The pauses
// are found by the voice activity model when it is given and works (its helper's decisions
// lag the sound by a window and a pipe), otherwise by the chunker's energy gate; cutting()
// says which.
class LiveCaptions final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveCaptions)
public:
    static constexpr int kRequestTimeoutMs = 60000;
    // More sound than this waiting for the voice activity model's decision: it has fallen
    // behind, and the energy gate takes over.
    static constexpr qint64 kVoiceBacklogMs = 3000;

    LiveCaptions(CaptionServerSetup setup, ProcessRunnerFactory runnerFactory,
                 LoopbackRequestFactory requests, FreePortFinder freePort,
                 QObject* parent = nullptr);
    ~LiveCaptions() override;

    // Before start(): cut at the pauses the voice activity model finds, in its helper.
    void cutByVoiceActivity(const VoiceActivitySetup& setup);
    // Starts the recognizer (and the voice activity helper); samples may be fed at once.
    void start();
    void feed(const QByteArray& pcm);
    // The recording has ended: the speech still open is sent, and once its text is in (or
    // the recognizer has failed) the recognizer is stopped and finished() is emitted.
    void finish();
    // Ends everything at once; no line arrives after it.
    void stop();

    const QList<CaptionLine>& lines() const { return m_lines; }
    // The lines as a first draft of the transcript: one a line, a gap marked by "…".
    QString draft() const;
    const QString& status() const { return m_status; }
    // How the chunks are cut: by the voice activity model, or by loudness and why.
    const QString& cutting() const { return m_cutting; }
    CaptionServer& server() { return *m_server; }

signals:
    void lineAdded(const CaptionLine& line);
    void statusChanged(const QString& status);
    void cuttingChanged(const QString& cutting);
    void finished();

private:
    struct QueuedChunk {
        SpeechChunk chunk;
        bool afterGap = false;
    };

    void takeChunk(SpeechChunk chunk);
    void sendNext();
    void onAnswer(int status, const QByteArray& body, const QString& error);
    void onServerFailed(const QString& reason);
    void setStatus(const QString& status);
    void setCutting(const QString& cutting);
    void onVoiceFailed(const QString& reason);
    void endStream();
    void concludeIfDone();

    ProcessRunnerFactory m_runnerFactory;
    std::unique_ptr<CaptionServer> m_server;
    std::unique_ptr<VoiceActivitySource> m_voice;
    LoopbackRequestFactory m_requests;
    SpeechChunker m_chunker;
    std::unique_ptr<LoopbackRequest> m_request;
    std::optional<QueuedChunk> m_inFlight;
    std::optional<QueuedChunk> m_waiting;
    QList<CaptionLine> m_lines;
    QString m_previousText;
    QString m_status;
    QString m_cutting;
    bool m_failed = false;
    bool m_finishing = false;
    // Every sample fed has been decided and cut.
    bool m_streamEnded = false;
    bool m_done = false;
};
