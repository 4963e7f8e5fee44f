#include "core/captions/livecaptions.h"

#include "core/captions/captiontext.h"
#include "core/captions/monowav.h"
#include "core/captions/voiceactivitylines.h"

LiveCaptions::LiveCaptions(CaptionServerSetup setup, ProcessRunnerFactory runnerFactory,
                           LoopbackRequestFactory requests, FreePortFinder freePort,
                           QObject* parent)
    : QObject(parent)
    , m_runnerFactory(runnerFactory)
    , m_server(std::make_unique<CaptionServer>(std::move(setup), std::move(runnerFactory), requests,
                                               std::move(freePort)))
    , m_requests(std::move(requests))
    , m_chunker([this](SpeechChunk chunk) { takeChunk(std::move(chunk)); }) {
    connect(m_server.get(), &CaptionServer::ready, this, [this] {
        setStatus(QString());
        sendNext();
    });
    connect(m_server.get(), &CaptionServer::failed, this, &LiveCaptions::onServerFailed);
}

LiveCaptions::~LiveCaptions() {
    stop();
}

void LiveCaptions::cutByVoiceActivity(const VoiceActivitySetup& setup) {
    if (m_voice)
        return;
    m_voice = std::make_unique<VoiceActivitySource>(setup, m_runnerFactory);
    connect(m_voice.get(), &VoiceActivitySource::windowDecided, this, [this](bool speech) {
        m_chunker.takeVoiceDecision(speech, voiceactivity::kWindowSamples);
    });
    connect(m_voice.get(), &VoiceActivitySource::failed, this, &LiveCaptions::onVoiceFailed);
    connect(m_voice.get(), &VoiceActivitySource::ended, this, &LiveCaptions::endStream);
    m_chunker.cutByVoice();
}

void LiveCaptions::start() {
    setStatus(tr("Starting the live recognizer…"));
    if (m_voice) {
        setCutting(tr("Cut at pauses by the voice activity model"));
        m_voice->start();
    } else {
        setCutting(tr("Cut at pauses by loudness (no voice activity model)"));
    }
    m_server->start();
}

void LiveCaptions::feed(const QByteArray& pcm) {
    if (m_finishing || m_done)
        return;
    m_chunker.feed(pcm);
    if (!m_chunker.cutsByVoice())
        return;
    m_voice->feed(pcm);
    if (m_chunker.cutsByVoice() && m_chunker.undecidedMs() > kVoiceBacklogMs)
        onVoiceFailed(tr("it fell behind"));
}

void LiveCaptions::onVoiceFailed(const QString& reason) {
    if (!m_chunker.cutsByVoice())
        return;
    m_voice->stop();
    // Nothing fed is lost: what waited for the model is cut by loudness now.
    m_chunker.cutByLoudness();
    setCutting(tr("Cut at pauses by loudness (the voice activity model failed: %1)").arg(reason));
    if (m_finishing)
        endStream();
}

void LiveCaptions::finish() {
    if (m_finishing || m_done)
        return;
    m_finishing = true;
    // The helper decides the last windows first, then ends.
    if (m_chunker.cutsByVoice())
        m_voice->finish();
    else
        endStream();
}

void LiveCaptions::endStream() {
    if (m_streamEnded || m_done)
        return;
    m_streamEnded = true;
    m_chunker.flush();
    concludeIfDone();
}

void LiveCaptions::stop() {
    m_done = true;
    if (m_voice)
        m_voice->stop();
    m_request.reset();
    m_inFlight.reset();
    m_waiting.reset();
    m_server->stop();
}

void LiveCaptions::takeChunk(SpeechChunk chunk) {
    if (m_failed)
        return;
    const bool replacing = m_waiting.has_value();
    // What the waiting chunk left out carries over to the one that replaces it.
    const bool afterGap = replacing || (m_waiting && m_waiting->afterGap);
    m_waiting = QueuedChunk{std::move(chunk), afterGap};
    if (replacing && m_server->isReady())
        setStatus(tr("catching up…"));
    sendNext();
}

void LiveCaptions::sendNext() {
    if (m_inFlight || !m_waiting || !m_server->isReady() || m_done)
        return;
    m_inFlight = std::move(m_waiting);
    m_waiting.reset();
    QList<LoopbackRequest::FormPart> parts{
        {"file", monoWav(m_inFlight->chunk.samples, SpeechChunker::kSampleRate), "chunk.wav",
         "audio/wav"},
        {"response_format", "json", {}, {}},
        // No second tries at higher temperatures: a chunk must not take several times as
        // long as the one before it.
        {"temperature", "0.0", {}, {}},
        {"temperature_inc", "0.0", {}, {}},
    };
    if (!m_previousText.isEmpty())
        parts.append({"prompt", m_previousText.toUtf8(), {}, {}});
    if (m_server->setup().fittedAudioContext) {
        // 50 encoder frames a second, and a margin.
        const qint64 frames =
            qint64(m_inFlight->chunk.samples.size()) * 50 / SpeechChunker::kSampleRate;
        parts.append({"audio_ctx", QByteArray::number(qMin<qint64>(1500, frames + 64)), {}, {}});
    }
    m_request = m_requests();
    connect(m_request.get(), &LoopbackRequest::finished, this, &LiveCaptions::onAnswer);
    m_request->postForm(m_server->inferenceUrl(), parts, kRequestTimeoutMs);
}

void LiveCaptions::onAnswer(int status, const QByteArray& body, const QString& error) {
    m_request.release()->deleteLater();
    const QueuedChunk chunk = std::move(*m_inFlight);
    m_inFlight.reset();
    const std::optional<QString> text = status == 200 ? captionText(body) : std::nullopt;
    if (!text) {
        setStatus(status == 0 ? tr("The live recognizer did not answer: %1").arg(error)
                              : tr("The live recognizer refused a chunk (HTTP %1)").arg(status));
    } else {
        if (!text->isEmpty()) {
            const CaptionLine line{chunk.chunk.startMs, chunk.chunk.endMs, chunk.chunk.speechEndMs,
                                   *text, chunk.afterGap};
            m_lines.append(line);
            m_previousText = *text;
            emit lineAdded(line);
        }
        if (!m_waiting)
            setStatus(QString());
    }
    sendNext();
    concludeIfDone();
}

void LiveCaptions::onServerFailed(const QString& reason) {
    m_failed = true;
    m_request.reset();
    m_inFlight.reset();
    m_waiting.reset();
    setStatus(reason);
    concludeIfDone();
}

void LiveCaptions::concludeIfDone() {
    if (!m_streamEnded || m_done || m_inFlight || (m_waiting && !m_failed))
        return;
    m_done = true;
    m_server->stop();
    emit finished();
}

void LiveCaptions::setStatus(const QString& status) {
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(status);
}

void LiveCaptions::setCutting(const QString& cutting) {
    if (cutting == m_cutting)
        return;
    m_cutting = cutting;
    emit cuttingChanged(cutting);
}

QString LiveCaptions::draft() const {
    QString text;
    for (const CaptionLine& line : m_lines) {
        if (line.afterGap)
            text += QStringLiteral("…\n");
        text += line.text + QLatin1Char('\n');
    }
    return text;
}
