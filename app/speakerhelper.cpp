#include "app/speakerhelper.h"

#include "core/speakers/speakerenginelibrary.h"
#include "core/speakers/speakerfinder.h"
#include "core/speakers/speakerhelperlines.h"
#include "core/speakers/wavsamples.h"

#include <QCoreApplication>
#include <QSet>

#include <cstdio>

namespace {

constexpr int helperArgumentCount = 7;

bool printLine(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    return std::fflush(stream) == 0;
}

int fail(const QString& reason) {
    printLine(stderr, QStringLiteral("varundo: could not find the speakers: %1").arg(reason));
    return 1;
}

} // namespace

bool isSpeakerHelper(int argc, char** argv) {
    return argc >= 2 && speakerHelperArgument() == QLatin1String(argv[1]);
}

int runSpeakerHelper(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != helperArgumentCount)
        return fail(QStringLiteral("usage: varundo %1 WAV SEGMENTATION EMBEDDING SPEAKERS THREADS")
                        .arg(speakerHelperArgument()));
    bool speakersOk = false;
    bool threadsOk = false;
    const int speakers = arguments[5].toInt(&speakersOk);
    const int threads = arguments[6].toInt(&threadsOk);
    if (!speakersOk || speakers < 0 || !threadsOk || threads < 1)
        return fail(QStringLiteral("the number of speakers or threads is not a number"));

    SpeakerEngineLibrary library;
    if (!library.load(QCoreApplication::applicationDirPath()))
        return fail(library.failure());
    SpeakerFinder finder(library);
    if (!finder.open({arguments[3], arguments[4]}, speakers, threads))
        return fail(finder.failure());

    std::vector<float> samples;
    QString failure;
    if (!readWavSamples(arguments[2], finder.sampleRate(), &samples, &failure))
        return fail(failure);

    bool written = true;
    const QList<SpeakerTurn> turns = finder.find(samples, [&written](int done, int total) {
        written = printLine(stdout, speakerProgressLine(done, total)) && written;
    });
    if (!finder.failure().isEmpty())
        return fail(finder.failure());
    QSet<int> found;
    for (const SpeakerTurn& turn : turns) {
        written = printLine(stdout, speakerTurnLine(turn)) && written;
        found.insert(turn.speaker);
    }
    written = printLine(stdout, speakerCountLine(static_cast<int>(found.size()))) && written;
    return written ? 0 : 1;
}
