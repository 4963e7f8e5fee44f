// The speaker finder as a job's first step, against fake children: the helper's arguments and
// memory limit, its progress, its turns reaching the transcripts, Pause and Stop, and every way it
// can fail before the recognizer runs, which keeps the old transcripts.
#include "core/jobs/transcriptionjob.h"
#include "core/pipeline/jobplanner.h"
#include "core/pipeline/jobquestions.h"
#include "core/pipeline/transcriptionpipeline.h"
#include "core/settings/inistore.h"
#include "fakerunner.h"
#include "testfiles.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using testfiles::readAll;
using testfiles::write;
using Outcome = TranscriptionResult::Outcome;

namespace {

const QByteArray kFullJson = R"({"result": {"language": "en"}, "transcription": [
 {"offsets": {"from": 0, "to": 2000}, "text": " Low voice.",
  "tokens": [{"text": " Low", "offsets": {"from": 0, "to": 800}},
             {"text": " voice.", "offsets": {"from": 800, "to": 2000}}]},
 {"offsets": {"from": 2000, "to": 4000}, "text": " High voice.",
  "tokens": [{"text": " High", "offsets": {"from": 2000, "to": 2900}},
             {"text": " voice.", "offsets": {"from": 2900, "to": 4000}}]}]})";

struct Job {
    QTemporaryDir temp;
    QTemporaryDir media;
    FakeRunners runners;
    std::unique_ptr<TranscriptionJob> job;
    QStringList chunks;
    QList<TranscriptionResult> results;
    QList<std::optional<int>> percents;

    QString finalBase() const { return media.filePath("talk-en"); }

    Job() {
        write(temp.filePath("talk.wav"),
              testfiles::wavHeader(16000, 1, 64000) + QByteArray(64000, 0));
        write(temp.filePath("seg.onnx"), QByteArray(1000, 's'));
        write(temp.filePath("emb.onnx"), QByteArray(2000, 'e'));
        TranscriptionRequest request;
        request.whisperExe = "/opt/whisper";
        request.arguments.languageCode = "en";
        request.arguments.modelFile = "/m/ggml-base.bin";
        request.arguments.formats.srt = request.arguments.formats.txt = true;
        request.arguments.wavFile = temp.filePath("talk.wav");
        request.arguments.fullJson = true;
        request.finalBase = finalBase();
        request.temporaryDirectory = temp.path();
        request.subtitles.rules.enabled = false;
        request.subtitles.speakers = true;
        request.subtitles.formats =
            SubtitleJob::programFormats(request.arguments.formats, request.subtitles.rules, true);
        SpeakerRequest& speakers = request.speakers;
        speakers.helperProgram = "/opt/varundo";
        speakers.wavFile = request.arguments.wavFile;
        speakers.finding = {true, 2, {temp.filePath("seg.onnx"), temp.filePath("emb.onnx")}};
        speakers.threads = 3;
        speakers.memoryLimit =
            SpeakerJob::memoryLimitFor(speakers.finding.models, speakers.wavFile);
        job = std::make_unique<TranscriptionJob>(request, runners.factory());
        QObject::connect(job.get(), &TranscriptionJob::output, job.get(),
                         [this](const QString& chunk) { chunks << chunk; });
        QObject::connect(job.get(), &TranscriptionJob::finished, job.get(),
                         [this](const TranscriptionResult& result) { results << result; });
        QObject::connect(
            job.get(), &TranscriptionJob::progressChanged, job.get(),
            [this](const TranscriptionProgressReport& report) { percents << report.percent; });
        write(finalBase() + ".srt", "old");
        write(finalBase() + ".txt", "old");
    }
    QString tempBase() const { return job->temporaryBase(); }
};

struct NoQuestions final : JobQuestions {
    bool goOnDespiteMismatch(const QString&, const QString&) override { return true; }
    Existing existingTranscripts(const QStringList&) override { return Existing::Overwrite; }
};

} // namespace

Q_DECLARE_METATYPE(JobPicks::Speakers)

class TestSpeakerStep : public QObject {
    Q_OBJECT

private slots:
    // The switch and the kind: the settings' (the window and the queue) or the command line's.
    void plannerDecidesTheKind_data() {
        QTest::addColumn<bool>("box");
        QTest::addColumn<JobPicks::Speakers>("picked");
        QTest::addColumn<int>("pickedCount");
        QTest::addColumn<bool>("settingsFind");
        QTest::addColumn<bool>("channels");
        QTest::addColumn<int>("findCount"); // -1: no finding
        using S = JobPicks::Speakers;
        QTest::newRow("box off: none, whatever the settings")
            << false << S::AsSettings << 0 << true << false << -1;
        QTest::newRow("box on, settings say channels")
            << true << S::AsSettings << 0 << false << true << -1;
        QTest::newRow("box on, settings say find")
            << true << S::AsSettings << 0 << true << false << 3;
        QTest::newRow("--diarize: channels over the settings")
            << true << S::Channels << 0 << true << true << -1;
        QTest::newRow("--speakers auto over the settings")
            << true << S::Find << 0 << false << false << 0;
    }

    void plannerDecidesTheKind() {
        QFETCH(bool, box);
        QFETCH(JobPicks::Speakers, picked);
        QFETCH(int, pickedCount);
        QFETCH(bool, settingsFind);
        QFETCH(bool, channels);
        QFETCH(int, findCount);
        QTemporaryDir models;
        const SpeakerModels paths = JobPlanner::speakerModels(models.path());
        write(paths.segmentation, "s");
        write(paths.embedding, "e");
        write(models.filePath("own.bin"), "model");
        IniStore settings;
        settings.setIniFileName(models.filePath("Varundo.conf"));
        JobPlanner planner(models.path(), settings);
        JobPicks picks;
        picks.modelKey = "custom";
        picks.customModelFile = models.filePath("own.bin");
        picks.languageCode = "en";
        picks.formats.srt = picks.formats.txt = true;
        picks.diarize = box;
        picks.speakers = picked;
        picks.speakerCount = pickedCount;
        RecognizerOptions options;
        options.speakerKind =
            settingsFind ? speakerkinds::findSpeakers() : speakerkinds::stereoChannels();
        options.speakerCount = 3;
        NoQuestions questions;
        const JobPlan plan = planner.plan(picks, options, QString(), questions);
        QVERIFY2(plan.ready(), qPrintable(plan.problems.join('\n')));
        QCOMPARE(plan.choices.diarize, channels);
        QCOMPARE(plan.choices.speakers.enabled, findCount >= 0);
        QCOMPARE(plan.choices.subtitles.speakers, findCount >= 0);
        // With speakers found the program writes the TXT itself.
        QCOMPARE(plan.choices.subtitles.formats.txt, findCount >= 0);
        if (findCount >= 0) {
            QCOMPARE(plan.choices.speakers.count, findCount);
            QCOMPARE(plan.choices.speakers.models.segmentation, paths.segmentation);
        }
    }

    // Without the models the job does not start, and the log points to where they come from.
    void missingModelsBlockTheJob() {
        QTemporaryDir models;
        write(models.filePath("own.bin"), "model");
        const SpeakerModels paths = JobPlanner::speakerModels(models.path());
        write(paths.embedding, "e");
        IniStore settings;
        settings.setIniFileName(models.filePath("Varundo.conf"));
        JobPlanner planner(models.path(), settings);
        JobPicks picks;
        picks.modelKey = "custom";
        picks.customModelFile = models.filePath("own.bin");
        picks.languageCode = "en";
        picks.formats.txt = true;
        picks.diarize = true;
        picks.speakers = JobPicks::Speakers::Find;
        NoQuestions questions;
        const JobPlan plan = planner.plan(picks, RecognizerOptions(), QString(), questions);
        QCOMPARE(plan.result, JobPlan::Result::Blocked);
        QCOMPARE(plan.problems,
                 QStringList{QStringLiteral("Finding speakers needs the speaker models %1 in the "
                                            "models folder %2. Download them in the "
                                            "\"Models\u2026\" window.")
                                 .arg(QFileInfo(paths.segmentation).fileName(),
                                      QDir::toNativeSeparators(models.path()))});
    }

    void turnsReachTheTranscripts() {
        Job run;
        run.job->prepare();
        run.job->start();
        QCOMPARE(run.runners.count(), 1);
        FakeRunner* helper = run.runners.last();
        QCOMPARE(helper->program, QString("/opt/varundo"));
        QCOMPARE(
            helper->arguments,
            (QStringList{"--find-speakers-helper", run.temp.filePath("talk.wav"),
                         run.temp.filePath("seg.onnx"), run.temp.filePath("emb.onnx"), "2", "3"}));
        QCOMPARE(helper->pipes, ProcessRunner::Pipes::Separate);
        // The recognizer's rule, with the models for its model.
        QVERIFY(helper->memoryLimit > 0);
        QCOMPARE(helper->memoryLimit, SpeakerJob::memoryLimitFor({run.temp.filePath("seg.onnx"),
                                                                  run.temp.filePath("emb.onnx")},
                                                                 run.temp.filePath("talk.wav")));
        QVERIFY(run.job->isRunning());
        // Lines may arrive cut anywhere.
        helper->printOut("progress 1 4\nprog");
        helper->printOut("ress 2 4\nturn 0.000 2.100 1\nturn 2.100 4.000 0\n");
        helper->printOut("progress 4 4\nspeakers 2\n");
        QCOMPARE(run.percents.mid(run.percents.size() - 3),
                 (QList<std::optional<int>>{25, 50, 100}));
        helper->exit(0);
        QCOMPARE(run.runners.count(), 2);
        FakeRunner* recognizer = run.runners.last();
        QCOMPARE(recognizer->program, QString("/opt/whisper"));
        QVERIFY(recognizer->arguments.contains("-ojf"));
        // The turns in the log, named in the order of their first turns.
        QCOMPARE(run.chunks, (QStringList{"Finding the speakers\u2026\n", "Speakers found: 2\n",
                                          "[00:00:00.000 --> 00:00:02.100]  Speaker 1\n"
                                          "[00:00:02.100 --> 00:00:04.000]  Speaker 2\n"}));
        recognizer->printOut("[00:00:00.000 --> 00:00:02.000]   Low voice.\n"
                             "[00:00:02.000 --> 00:00:04.000]   High voice.\n");
        write(run.tempBase() + ".json", kFullJson);
        write(run.tempBase() + ".srt", "the recognizer's own");
        write(run.tempBase() + ".txt", "the recognizer's own");
        recognizer->exit(0);
        QCOMPARE(run.results.size(), 1);
        QCOMPARE(run.results.first().outcome, Outcome::Ready);
        QCOMPARE(readAll(run.finalBase() + ".txt"),
                 QByteArray("Speaker 1: Low voice.\n\nSpeaker 2: High voice.\n"));
        QCOMPARE(readAll(run.finalBase() + ".srt"),
                 QByteArray("1\n00:00:00,000 --> 00:00:02,000\nSpeaker 1: Low voice.\n\n"
                            "2\n00:00:02,000 --> 00:00:04,000\nSpeaker 2: High voice.\n\n"));
        // The full JSON was only the program's source.
        QVERIFY(!QFile::exists(run.finalBase() + ".json"));
    }

    void failureKeepsTheOldTranscripts_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("the helper refuses a missing model")
            << "refuse"
            << "The speakers could not be found: the speaker model /m/seg.onnx does "
               "not exist";
        QTest::newRow("wrong metadata: the engine exits")
            << "exit 255"
            << "The speaker finder failed: it ended with exit code 255. The "
               "speaker models may be damaged, or not a segmentation and an "
               "embedding model of the kind it reads; it said: 'window_size' "
               "does not exist in the metadata";
        QTest::newRow("the engine aborts")
            << "crash 6"
            << "The speaker finder failed: it ended abnormally (6). The speaker "
               "models may be damaged, or not a segmentation and an embedding "
               "model of the kind it reads; it said: 'window_size' does not exist "
               "in the metadata";
        QTest::newRow("ended without its count")
            << "silent 0"
            << "The speaker finder failed: it ended with exit code 0. The "
               "speaker models may be damaged, or not a segmentation and an "
               "embedding model of the kind it reads";
        QTest::newRow("cannot be started")
            << "start"
            << "The speaker finder could not be started: no such program";
    }

    void failureKeepsTheOldTranscripts() {
        QFETCH(QString, end);
        QFETCH(QString, firstLine);
        Job run;
        run.job->start();
        FakeRunner* helper = run.runners.last();
        helper->printOut("progress 1 2\nturn 0.000 1.000 0\n");
        const QStringList words = end.split(' ');
        if (words.first() == "refuse") {
            helper->printError("varundo: could not find the speakers: the speaker model "
                               "/m/seg.onnx does not exist\n");
            helper->exit(1);
        } else if (words.first() == "start") {
            helper->failToStart("no such program");
        } else {
            if (words.first() != "silent")
                helper->printError("'window_size' does not exist in the metadata\n");
            if (words.first() == "crash")
                helper->crash(words.at(1).toInt());
            else
                helper->exit(words.at(1).toInt());
        }
        QCOMPARE(run.results.size(), 1);
        const TranscriptionResult& result = run.results.first();
        QCOMPARE(result.outcome, Outcome::SpeakersFailed);
        QCOMPARE(result.logLines(),
                 (QStringList{firstLine, "No transcript was written: any earlier transcripts "
                                         "of this file are kept."}));
        QCOMPARE(result.statusText(),
                 QString("Transcription failed: the speakers could not be found"));
        // The recognizer never ran; nothing replaced the old transcripts.
        QCOMPARE(run.runners.count(), 1);
        QCOMPARE(readAll(run.finalBase() + ".srt"), QByteArray("old"));
        QCOMPARE(readAll(run.finalBase() + ".txt"), QByteArray("old"));
        QVERIFY(!run.job->isRunning());
    }

    // Pause, Stop and the window's close reach the helper as they reach the recognizer,
    // through the pipeline.
    void stopEndsTheHelper() {
        QTemporaryDir temp;
        QTemporaryDir media;
        FakeRunners runners;
        TranscriptionPipeline pipeline("/opt/ffmpeg", "/opt/whisper", runners.factory());
        pipeline.setTemporaryDirectory(temp.path());
        pipeline.setSpeakerHelper("/opt/varundo");
        QSignalSpy finished(&pipeline, &TranscriptionPipeline::transcriptionFinished);
        const QString wav = temp.filePath("talk.wav");
        write(wav, testfiles::wavHeader(16000, 1, 3200) + QByteArray(3200, 0));
        PlannedJob job;
        job.mediaFile = media.filePath("talk.mp3");
        job.converted = {wav, media.filePath("talk")};
        job.choices.languageCode = "en";
        job.choices.modelFile = "/m/ggml-base.bin";
        job.choices.formats.txt = true;
        job.choices.speakers = {true, 0, {"/m/seg.onnx", "/m/emb.onnx"}};
        job.finalBase = media.filePath("talk-en");
        // A journal of an earlier run is not offered: the speakers span the whole recording.
        QCOMPARE(pipeline.resumeOffer(job).kind, ResumeOffer::Kind::None);
        pipeline.run(job);
        QCOMPARE(pipeline.stage(), TranscriptionPipeline::Stage::Transcribing);
        FakeRunner* helper = runners.last();
        QCOMPARE(helper->program, QString("/opt/varundo"));
        QCOMPARE(helper->arguments.at(4), QString("0"));
        QVERIFY(pipeline.setPaused(true));
        QVERIFY(helper->paused && pipeline.isPaused());
        QVERIFY(pipeline.setPaused(false));
        QVERIFY(!helper->paused && !pipeline.isPaused());
        QVERIFY(pipeline.setPaused(true));
        pipeline.stop();
        QCOMPARE(helper->terminateRequests, QList<int>{SpeakerJob::kStoppedStatus});
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 5000));
        QCOMPARE(finished.first().at(0).value<TranscriptionResult>().outcome, Outcome::Halted);
        QCOMPARE(runners.count(), 1);
        QCOMPARE(pipeline.stage(), TranscriptionPipeline::Stage::Idle);
    }
};

QTEST_GUILESS_MAIN(TestSpeakerStep)
#include "test_speakerstep.moc"
