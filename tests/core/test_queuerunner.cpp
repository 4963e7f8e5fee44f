// The queue runner against fake children: the outcome of each file, a failed file that does
// not stop the queue, the existing-transcripts answers, Stop with and without the rest, and
// the device record that learns from each file's job.
#include "core/devices/devicechoice.h"
#include "core/pipeline/jobplanner.h"
#include "core/pipeline/jobquestions.h"
#include "core/pipeline/queuerunner.h"
#include "core/settings/inistore.h"
#include "core/settings/settingskeys.h"
#include "fakerunner.h"
#include "testfiles.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using State = QueueEntry::State;
using Existing = JobQuestions::Existing;

namespace {

const GpuDevice kSoftware{0, GpuDevice::Kind::Cpu, QStringLiteral("llvmpipe (LLVM 15.0.6)")};

// Answers the existing-transcripts question with the answer given, and counts the asking.
struct Answers final : JobQuestions {
    Existing answer = Existing::Overwrite;
    int asked = 0;
    bool goOnDespiteMismatch(const QString&, const QString&) override { return true; }
    Existing existingTranscripts(const QStringList&) override {
        ++asked;
        return answer;
    }
};

// How a fake child ends: the converter, and the recognizer with what it prints.
struct Play {
    bool converts = true;
    QByteArray standardError; // the recognizer prints this and ends with 0
};

// A queue on a pipeline, planned with the formats TXT and SRT in Italian.
struct Fixture {
    QTemporaryDir temp;
    QTemporaryDir media;
    QTemporaryDir config;
    FakeRunners runners;
    IniStore settings;
    MediaQueue queue;
    TranscriptionPipeline pipeline{"/opt/ffmpeg", "/opt/whisper", runners.factory()};
    JobPlanner planner{"/models", settings};
    QueueRunner runner{queue, pipeline, planner, "/opt/whisper"};
    Answers answers;
    QStringList notes;
    // How each recognizer was started.
    QList<QStringList> recognizerArguments;
    QList<QHash<QString, QString>> recognizerEnvironments;
    QSignalSpy finished{&runner, &QueueRunner::finished};

    Fixture() {
        settings.setIniFileName(config.filePath("Varundo.conf"));
        pipeline.setTemporaryDirectory(QDir::toNativeSeparators(temp.path()));
        pipeline.setDeviceRecord(&settings);
        QObject::connect(&runner, &QueueRunner::note, &runner,
                         [this](const QString& line) { notes << line; });
    }
    QString mediaFile(const QString& name) const {
        return QDir::toNativeSeparators(media.filePath(name));
    }
    QString transcript(const QString& name, const QString& extension) const {
        return QDir::toNativeSeparators(media.filePath(name + "-it" + extension));
    }
    void start(const QStringList& names) {
        QStringList files;
        for (const QString& name : names) {
            testfiles::write(mediaFile(name + ".mp3"), "media");
            files << mediaFile(name + ".mp3");
        }
        queue.add(files);
        JobPicks picks;
        picks.languageCode = "it";
        picks.formats = {true, false, true};
        runner.start(planner.plan(picks, RecognizerOptions(), QString(), answers), answers);
    }
    // Plays each child as it comes, until the run has finished.
    bool play(const QList<Play>& plays) {
        int played = 0;
        for (int seen = 0; finished.isEmpty();) {
            if (!QTest::qWaitFor([&] { return runners.count() > seen || !finished.isEmpty(); },
                                 5000))
                return false;
            if (!finished.isEmpty())
                break;
            FakeRunner* child = runners.at(seen++);
            const Play how = plays.value(played);
            if (child->program == "/opt/ffmpeg") {
                child->exit(how.converts ? 0 : 1);
                if (!how.converts)
                    ++played;
                continue;
            }
            ++played;
            recognizerArguments << child->arguments;
            recognizerEnvironments << child->environment;
            if (!how.standardError.isEmpty()) {
                child->printError(how.standardError);
                (void)QTest::qWaitFor([child] { return !child->isRunning(); }, 5000);
                if (child->isRunning())
                    child->exit(0);
                continue;
            }
            const QString base = child->arguments.at(child->arguments.indexOf("--output-file") + 1);
            child->printOut("[00:00:00.000 --> 00:00:01.000]   text\n");
            for (const char* extension : {".srt", ".txt"})
                testfiles::write(base + extension, "1\n00:00:00,000 --> 00:00:01,000\ntext\n");
            child->exit(0);
        }
        return true;
    }
    QList<State> states() const {
        QList<State> list;
        for (const QueueEntry& entry : queue.entries())
            list << entry.state;
        return list;
    }
};

} // namespace

class TestQueueRunner : public QObject {
    Q_OBJECT

private slots:
    void eachFileHasItsOutcomeAndAFailureDoesNotStopTheQueue() {
        Fixture f;
        f.start({"one", "two", "three", "four"});
        QVERIFY(f.play({{}, {false, {}}, {true, "error: failed to read audio file\n"}, {}}));
        QCOMPARE(f.states(),
                 (QList<State>{State::Done, State::Failed, State::Failed, State::Done}));
        QCOMPARE(f.runner.summary(), QStringLiteral("2 of 4 files transcribed, 2 failed"));
        QVERIFY(!f.runner.allSucceeded());
        // A done file names the transcripts its job placed.
        QCOMPARE(f.queue.entries().at(0).transcripts,
                 (QStringList{f.transcript("one", ".srt"), f.transcript("one", ".txt")}));
        QCOMPARE(f.queue.entries().at(1).reason, QStringLiteral("Unable to convert that file"));
        QCOMPARE(f.queue.entries().at(2).reason,
                 QStringLiteral("error: failed to read audio file"));
        // Each WAV went with its file.
        QCOMPARE(QDir(f.temp.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(f.answers.asked, 0);
    }

    void existingTranscripts_data() {
        QTest::addColumn<Existing>("answer");
        QTest::addColumn<State>("state");
        QTest::addColumn<QByteArray>("txtAfter");
        QTest::newRow("overwrite") << Existing::Overwrite << State::Done
                                   << QByteArray("1\n00:00:00,000 --> 00:00:01,000\ntext\n");
        QTest::newRow("skip") << Existing::Skip << State::Skipped << QByteArray("old");
        QTest::newRow("fail") << Existing::Fail << State::Failed << QByteArray("old");
    }

    void existingTranscripts() {
        QFETCH(Existing, answer);
        QFETCH(State, state);
        QFETCH(QByteArray, txtAfter);
        Fixture f;
        testfiles::write(f.transcript("one", ".txt"), "old");
        f.answers.answer = answer;
        f.start({"one", "two"});
        QVERIFY(f.play({{}, {}}));
        QCOMPARE(f.answers.asked, 1);
        QCOMPARE(f.states(), (QList<State>{state, State::Done}));
        QCOMPARE(testfiles::readAll(f.transcript("one", ".txt")), txtAfter);
        // A file that is not transcribed is not converted either.
        QCOMPARE(f.runners.count(), answer == Existing::Overwrite ? 4 : 2);
    }

    void stop_data() {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("the rest goes on") << true;
        QTest::newRow("the rest is cancelled") << false;
    }

    void stop() {
        QFETCH(bool, goOn);
        Fixture f;
        int asked = 0;
        f.runner.continueAfterStop = [&] {
            ++asked;
            return goOn;
        };
        f.start({"one", "two", "three"});
        f.runners.at(0)->exit(0);
        QVERIFY(f.runners.last()->isRunning());
        f.runner.stop();
        QVERIFY(f.play({{}, {}}));
        QCOMPARE(asked, 1);
        // A stopped file has not failed.
        QCOMPARE(f.states(), goOn ? (QList<State>{State::Stopped, State::Done, State::Done})
                                  : (QList<State>{State::Stopped, State::Skipped, State::Skipped}));
    }

    // Each file's job runs on the device the record gives at its turn, and the record learns
    // from it: two failures in a row send the next file to the processor.
    void theDeviceRecordLearnsFromEachFile() {
        Fixture f;
        storeDeviceChoice(f.settings, kSoftware.name);
        f.planner.setGraphicsDevices(QList<GpuDevice>{kSoftware});
        f.start({"one", "two", "three"});
        const QByteArray noDevice = "whisper_backend_init_gpu: no GPU found\n";
        QVERIFY(f.play({{true, noDevice}, {true, noDevice}, {}}));
        QCOMPARE(f.states(), (QList<State>{State::Failed, State::Failed, State::Done}));
        QCOMPARE(f.recognizerArguments.size(), 3);
        QVERIFY(f.recognizerArguments.at(0).join(' ').contains("-dev 0 -nfa"));
        QCOMPARE(f.recognizerEnvironments.at(0).value("GGML_VK_VISIBLE_DEVICES"),
                 QStringLiteral("0"));
        QVERIFY(!f.recognizerArguments.at(2).contains("-dev"));
        QCOMPARE(readDeviceSettings(f.settings).failuresInRow, 2);
        const QString deviceLine = QStringLiteral("Device: ") + kSoftware.label();
        QCOMPARE(f.notes.count(deviceLine), 2);
        QVERIFY(f.notes.contains(
            QStringLiteral("The device %1 failed twice in a row: later jobs run on the processor "
                           "until you choose the device again in Settings.")
                .arg(kSoftware.label())));
        QVERIFY(f.notes.last().startsWith(QStringLiteral("The device")) &&
                f.notes.last().contains(QStringLiteral("this job runs on the processor")));
    }
};

QTEST_GUILESS_MAIN(TestQueueRunner)
#include "test_queuerunner.moc"
