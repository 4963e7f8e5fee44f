/*
 * Feeds synthetic 16-bit sound through the speech chunker and compares the chunks it hands back
 * with the times at which speech was put in; the small functions that turn answers into caption
 * text, shown lines and draft names are checked from tables. Chunks come out through a callback
 * while sound is fed, and flush() must come last, for speech that no pause has closed. The chunker
 * cuts by its own loudness gate unless cutByVoice() is called; then it also needs a decision for
 * the samples it was fed, and what has none waits.
 */
#include "core/captions/captiontext.h"
#include "core/captions/recordingcaptions.h"
#include "core/captions/speechchunker.h"
#include "speechfixture.h"

#include <QtTest>

using speechfixture::Stretch;

namespace {

struct Span {
    qint64 startMs;
    qint64 endMs;
};

// Cuts by loudness, the chunker's mode when cutByVoice() is not called. The list is declared
// before the chunker, so it outlives the callback that refers to it.
QList<SpeechChunk> chunksOf(const QByteArray& pcm, int sliceBytes) {
    QList<SpeechChunk> chunks;
    SpeechChunker chunker([&](SpeechChunk chunk) { chunks << std::move(chunk); });
    for (qsizetype at = 0; at < pcm.size(); at += sliceBytes)
        chunker.feed(pcm.mid(at, sliceBytes));
    chunker.flush();
    return chunks;
}

constexpr int kWindow = 512; // the voice activity model's window

// Whether the window starting at `sample` lies mostly in speech.
bool speechAt(const QList<Stretch>& sound, qint64 sample) {
    // The middle of the window decides: the one at sample 7680 covers 480 to 512 ms, its middle is
    // at 496 ms, so it counts as quiet when speech begins at 500 ms.
    const qint64 middleMs = (sample + kWindow / 2) * 1000 / speechfixture::kRate;
    qint64 at = 0;
    for (const Stretch& stretch : sound) {
        if (middleMs < at + stretch.ms)
            return stretch.speech;
        at += stretch.ms;
    }
    // The last window can reach past the end of the sound; a middle beyond it counts as quiet.
    return false;
}

qint64 lengthMs(const QList<Stretch>& sound) {
    qint64 ms = 0;
    for (const Stretch& stretch : sound)
        ms += stretch.ms;
    return ms;
}

void checkSpans(const QList<SpeechChunk>& chunks, const QList<Span>& speech, qint64 frameMs) {
    // The sizes are compared first because a mismatch returns here, which keeps speech[i] below in
    // range.
    QCOMPARE(chunks.size(), speech.size());
    const qint64 slack = frameMs + SpeechChunker::kPaddingMs; // a frame, and the padding
    for (int i = 0; i < chunks.size(); ++i) {
        const SpeechChunk& chunk = chunks[i];
        // The tolerance is one-sided: a chunk may begin early or end late by the slack, but it may
        // never clip the speech.
        QVERIFY2(chunk.startMs <= speech[i].startMs && chunk.startMs >= speech[i].startMs - slack,
                 qPrintable(QStringLiteral("chunk %1 starts at %2").arg(i).arg(chunk.startMs)));
        QVERIFY2(chunk.endMs >= speech[i].endMs && chunk.endMs <= speech[i].endMs + slack,
                 qPrintable(QStringLiteral("chunk %1 ends at %2").arg(i).arg(chunk.endMs)));
        QVERIFY(chunk.endMs - chunk.startMs <= SpeechChunker::kMaxChunkMs);
        // 16 samples make a millisecond at 16 kHz, so the times and the samples of a chunk must
        // agree exactly.
        QCOMPARE(qint64(chunk.samples.size()), (chunk.endMs - chunk.startMs) * 16);
        QVERIFY(chunk.speechEndMs <= chunk.endMs);
    }
}

} // namespace

class TestCaptionParts final : public QObject {
    Q_OBJECT
private slots:
    // Each chunk holds its speech whole (with a little padding) and is cut where the speech
    // pauses; the expected spans are the speech's own times.
    void cutsAtPauses_data() {
        QTest::addColumn<QList<Stretch>>("sound");
        QTest::addColumn<QList<Span>>("speech");
        // The spans are running sums of the stretches: 500 + 2000 = 2500, then 1000 of pause gives
        // 3500, and 1500 of speech ends at 5000.
        QTest::newRow("two phrases, a second apart")
            << QList<Stretch>{{false, 500}, {true, 2000}, {false, 1000}, {true, 1500}, {false, 800}}
            << QList<Span>{{500, 2500}, {3500, 5000}};
        QTest::newRow("a short breath does not cut")
            << QList<Stretch>{{false, 300}, {true, 1200}, {false, 200}, {true, 1200}, {false, 900}}
            << QList<Span>{{300, 2900}};
        QTest::newRow("a click is no speech")
            << QList<Stretch>{{false, 1000}, {true, 60}, {false, 1500}} << QList<Span>{};
        QTest::newRow("silence only") << QList<Stretch>{{false, 5000}} << QList<Span>{};
        QTest::newRow("speech to the very end is flushed")
            << QList<Stretch>{{false, 400}, {true, 1800}} << QList<Span>{{400, 2200}};
        // The padding before the speech counts towards the longest chunk, so the first span ends
        // kPaddingMs short of 100 + 15000. The second runs to the end of the speech, 100 + 20000 =
        // 20100.
        QTest::newRow("no pause for 20 s: cut at the longest chunk")
            << QList<Stretch>{{false, 100}, {true, 20000}, {false, 700}}
            << QList<Span>{{100, 100 + 15000 - SpeechChunker::kPaddingMs}, {15100, 20100}};
    }
    void cutsAtPauses() {
        QFETCH(QList<Stretch>, sound);
        QFETCH(QList<Span>, speech);
        // 3200 bytes are 100 ms of sound; the 30 ms only widen the tolerance of checkSpans.
        checkSpans(chunksOf(speechfixture::sound(sound), 3200), speech, 30);
    }

    // The same rules with each window's speech decided from outside (the voice activity
    // model): the sound itself is quiet throughout, so only the decisions can cut it. The
    // decisions come late, as the model's do, a window after its samples.
    void cutsAtPausesDecidedFromOutside_data() { cutsAtPauses_data(); }
    void cutsAtPausesDecidedFromOutside() {
        QFETCH(QList<Stretch>, sound);
        QFETCH(QList<Span>, speech);
        const QByteArray quiet = speechfixture::sound({{false, int(lengthMs(sound))}});
        QList<SpeechChunk> chunks;
        SpeechChunker chunker([&](SpeechChunk chunk) { chunks << std::move(chunk); });
        chunker.cutByVoice();
        qint64 decided = 0;
        for (qsizetype at = 0; at < quiet.size(); at += 3200) {
            chunker.feed(quiet.mid(at, 3200));
            const qint64 fed = (at + 3200) / 2;
            // A window is decided only when the one after it has been fed too. After the first
            // slice of 1600 samples, the windows at 0 and 512 are decided and 576 samples (36 ms)
            // wait.
            for (; decided + 2 * kWindow <= fed; decided += kWindow)
                chunker.takeVoiceDecision(speechAt(sound, decided), kWindow);
            // Fewer than two windows, 1024 samples or 64 ms, can be waiting once the loop above
            // has run.
            QVERIFY(chunker.undecidedMs() < 64);
        }
        // The last window may be only partly filled, yet its decision still covers 512 samples;
        // the check below expects nothing left waiting after it.
        for (; decided < quiet.size() / 2; decided += kWindow)
            chunker.takeVoiceDecision(speechAt(sound, decided), kWindow);
        QCOMPARE(chunker.undecidedMs(), qint64(0));
        chunker.flush();
        checkSpans(chunks, speech, 32);
        // Cut by loudness, the same sound gives no chunk, so the chunks above came from the
        // decisions alone.
        QCOMPARE(chunksOf(quiet, 3200).size(), 0);
    }

    // The model fails during the sound: what waited for its decision and all that follows is
    // cut by loudness, and no sample is lost or doubled.
    void theGateTakesOverWhatWaits() {
        const QList<Stretch> sound{{false, 500},  {true, 1500}, {false, 1000}, {true, 1500},
                                   {false, 1000}, {true, 1200}, {false, 800}};
        const QByteArray pcm = speechfixture::sound(sound);
        QList<SpeechChunk> chunks;
        SpeechChunker chunker([&](SpeechChunk chunk) { chunks << std::move(chunk); });
        chunker.cutByVoice();
        const qint64 decidedUntil = kWindow * 94; // 3.008 s: the second phrase has begun
        const qint64 failsAt = 16000 * 5;         // in the pause after it
        for (qint64 s = 0; s < decidedUntil; s += kWindow) {
            chunker.feed(pcm.mid(s * 2, kWindow * 2));
            chunker.takeVoiceDecision(speechAt(sound, s), kWindow);
        }
        // Sound from 3.008 s to 5 s goes in without decisions. The second phrase ends at 4.5 s
        // within it, but must not come out yet: only the first chunk is there.
        chunker.feed(pcm.mid(decidedUntil * 2, (failsAt - decidedUntil) * 2));
        QCOMPARE(chunks.size(), 1);
        chunker.cutByLoudness();
        chunker.takeVoiceDecision(true, kWindow); // a late answer changes nothing
        chunker.feed(pcm.mid(failsAt * 2));
        chunker.flush();
        checkSpans(chunks, {{500, 2000}, {3000, 4500}, {5500, 6700}}, 32);
        for (const SpeechChunk& chunk : chunks) {
            // A millisecond is 32 bytes, so the chunk's times give its place in the sound fed in;
            // a sample lost or doubled at the takeover would shift the bytes and break the
            // comparison.
            const QByteArray part = pcm.mid(chunk.startMs * 32, (chunk.endMs - chunk.startMs) * 32);
            QVERIFY(QByteArray(reinterpret_cast<const char*>(chunk.samples.data()),
                               qsizetype(chunk.samples.size() * 2)) == part);
        }
    }

    // The room's noise, even a loud one, is learnt and is no speech; speech over it is.
    void noisyRoom() {
        const QByteArray pcm =
            speechfixture::sound({{false, 3000}, {true, 1500}, {false, 1500}}, /*noiseLevel=*/600);
        const QList<SpeechChunk> chunks = chunksOf(pcm, 3200);
        QCOMPARE(chunks.size(), 1);
        QVERIFY(qAbs(chunks[0].startMs - 3000) <= 200);
    }

    // How the samples are sliced (odd bytes included) changes nothing.
    void slicingDoesNotMatter() {
        const QByteArray pcm = speechfixture::sound(
            {{false, 500}, {true, 1500}, {false, 700}, {true, 900}, {false, 600}});
        const QList<SpeechChunk> whole = chunksOf(pcm, int(pcm.size()));
        // 333 is odd, so every other slice ends in the middle of a 16-bit sample, and the chunker
        // has to keep the spare byte for the next feed.
        const QList<SpeechChunk> odd = chunksOf(pcm, 333);
        QCOMPARE(odd.size(), whole.size());
        // Without a fixed count, two empty results would pass as equal.
        QCOMPARE(whole.size(), 2);
        for (int i = 0; i < whole.size(); ++i) {
            QCOMPARE(odd[i].startMs, whole[i].startMs);
            QVERIFY(odd[i].samples == whole[i].samples);
        }
    }

    void captionTexts_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        QTest::newRow("segments joined")
            << QByteArray(R"({"text":" Hello there.\n How are you?\n"})") << true
            << "Hello there. How are you?";
        QTest::newRow("blank audio") << QByteArray(R"({"text":" [BLANK_AUDIO]\n"})") << true << "";
        QTest::newRow("notes only") << QByteArray(R"({"text":" (music) [noise]"})") << true << "";
        // Bracketed notes are dropped when the answer holds nothing else; between words they are
        // kept.
        QTest::newRow("a note inside speech stays")
            << QByteArray(R"({"text":" Yes (laughs) indeed."})") << true << "Yes (laughs) indeed.";
        QTest::newRow("an error") << QByteArray(R"({"error":"failed to read audio data"})") << false
                                  << "";
        QTest::newRow("no JSON") << QByteArray("File Not Found") << false << "";
    }
    void captionTexts() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        const std::optional<QString> line = captionText(answer);
        // An answer without speech is valid with an empty text, while an error or a body that is
        // not JSON gives no value at all.
        QCOMPARE(line.has_value(), valid);
        if (valid)
            QCOMPARE(*line, text);
    }

    // The draft never takes a transcript's name ("talk-en.txt") or the recording's own.
    void draftNames_data() {
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QString>("draft");
        QTest::newRow("plain") << "/r/2026-12-21 14-05-09.wav"
                               << "/r/2026-12-21 14-05-09.live.txt";
        // Only the last extension is replaced, so "talk.v2" stays whole.
        QTest::newRow("dots in the name") << "/r/talk.v2.wav"
                                          << "/r/talk.v2.live.txt";
        QTest::newRow("no extension") << "/r/talk"
                                      << "/r/talk.live.txt";
    }
    void draftNames() {
        QFETCH(QString, recording);
        QFETCH(QString, draft);
        QCOMPARE(captionDraftFile(recording), draft);
    }

    void shownLines_data() {
        QTest::addColumn<qint64>("startMs");
        QTest::addColumn<bool>("afterGap");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first second") << qint64(400) << false << "[0:00] Hello.";
        // Parts of a second are cut off, not rounded: 62900 ms is shown as 1:02. Hours appear only
        // once there are some.
        QTest::newRow("minutes") << qint64(62900) << false << "[1:02] Hello.";
        QTest::newRow("hours") << qint64(3723000) << false << "[1:02:03] Hello.";
        QTest::newRow("after a gap") << qint64(5000) << true << "[0:05] … Hello.";
    }
    void shownLines() {
        QFETCH(qint64, startMs);
        QFETCH(bool, afterGap);
        QFETCH(QString, shown);
        QCOMPARE(captionLineText(
                     {startMs, startMs + 900, startMs + 800, QStringLiteral("Hello."), afterGap}),
                 shown);
    }
};

QTEST_GUILESS_MAIN(TestCaptionParts)
#include "test_captionparts.moc"
