// The queue in the window, with the fake tools: several files run one after the other, a
// failed file does not stop the others, one question about existing transcripts, Stop and
// the rest, files added and removed while it runs, a dropped folder, and a close mid-queue.
#include "core/pipeline/mediaqueue.h"
#include "ui/queuecontroller.h"
#include "ui/queuewindow.h"
#include "ui/statuspanels.h"
#include "ui/viewer/transcriptviewers.h"
#include "windowfixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using State = QueueEntry::State;

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

const QStringList kExtensions = {".srt", ".vtt", ".txt"};

// A recognizer that runs until it is stopped.
const QByteArray kEndless = "segments 1 0;sleep 60000;outputs;exit 0";

} // namespace

class TestQueue : public QObject, protected WindowFixture {
    Q_OBJECT

    MediaQueue& queue() const { return form()->queue()->queue(); }
    QString media(const QString& name) const {
        const QString path = native(m_folder->path("media/" + name));
        if (!QFile::exists(path))
            AppFolder::writeFile(path, "media");
        return path;
    }
    QString transcript(const QString& name, const QString& ext) const {
        return native(m_folder->path("media/" + name + "-it" + ext));
    }
    QList<State> states() const {
        QList<State> list;
        for (const QueueEntry& entry : queue().entries())
            list << entry.state;
        return list;
    }
    QStringList stateTexts() const {
        QStringList list;
        for (const QueueEntry& entry : queue().entries())
            list << MediaQueue::stateText(entry);
        return list;
    }
    // Presses Transcribe and waits for the queue to end.
    void runQueue() {
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        form()->ButtonTranscribe->click();
        if (form()->queue()->isRunning())
            QVERIFY(ended.wait(60000));
        QVERIFY(!form()->isBusy());
    }
    void waitForTranscribing(int index) {
        QTRY_VERIFY_WITH_TIMEOUT(queue().entries().size() > index &&
                                     queue().entries().at(index).state == State::Transcribing,
                                 30000);
    }
    static QStringList leftoversIn(const QString& folder) {
        return QDir(folder).entryList({"whsp*"}, QDir::Files);
    }

private slots:
    void init() {
        setUp();
        qputenv("TEMP", native(m_folder->tempDir()).toLocal8Bit());
        qunsetenv("FAKE_WHISPER_SCRIPT");
        qunsetenv("FAKE_FFMPEG_SCRIPT");
        QVERIFY(start(QByteArray(), true));
    }
    void cleanup() { tearDown(); }

    // Three files with a broken one in the middle: the other two are transcribed, the log
    // has a header per file and the summary, and nothing is left in the temporary folder.
    void threeFilesOneBroken() {
        qputenv("FAKE_FFMPEG_SCRIPT", "when-arg broken exit 1;outputs;exit 0");
        form()->FormDropFiles({media("one.mp3"), media("broken.mp3"), media("three.mp3")});
        QVERIFY(form()->queue()->window()->isVisible());
        QVERIFY(form()->queue()->window()->isVisible());
        QCOMPARE(states(), QList<State>({State::Waiting, State::Waiting, State::Waiting}));
        runQueue();

        QCOMPARE(states(), QList<State>({State::Done, State::Failed, State::Done}));
        QCOMPARE(stateTexts().at(0), QString("done: one-it.srt, one-it.vtt, one-it.txt"));
        QCOMPARE(stateTexts().at(1), QString("failed: Unable to convert that file"));
        for (const char* name : {"one", "three"})
            for (const QString& ext : kExtensions)
                QVERIFY2(QFile::exists(transcript(name, ext)), qPrintable(name + ext));
        QVERIFY(!QFile::exists(transcript("broken", ".txt")));

        const QStringList lines = log();
        const qsizetype first = lines.indexOf("File 1 of 3: one.mp3");
        const qsizetype second = lines.indexOf("File 2 of 3: broken.mp3");
        const qsizetype third = lines.indexOf("File 3 of 3: three.mp3");
        QVERIFY(first >= 0 && first < second && second < third);
        QVERIFY(lines.mid(first, second - first).contains("Your file has been transcribed"));
        QVERIFY(lines.mid(second, third - second).contains("Unable to convert that file"));
        QVERIFY(lines.mid(third).contains("Your file has been transcribed"));
        QCOMPARE(lines.last(), QString("2 of 3 files transcribed, 1 failed"));
        QCOMPARE(statusText(), QString("2 of 3 files transcribed, 1 failed"));
        QCOMPARE(form()->queue()->window()->summary->text(), lines.last());
        QVERIFY(m_dialogs.calls().isEmpty());
        QVERIFY(leftoversIn(m_folder->tempDir()).isEmpty());
        // One file loaded alone still behaves as before: the queue holds no waiting files.
        QVERIFY(!form()->ButtonTranscribe->isEnabled());
    }

    // One question for the whole queue when transcripts exist: overwrite, skip or cancel.
    void existingTranscripts_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<State>>("states");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QByteArray>("oldContent");
        QTest::newRow("overwrite")
            << 0 << QList<State>{State::Done, State::Done, State::Done}
            << "3 of 3 files transcribed" << QByteArray(" text 1\n text 2\n");
        QTest::newRow("skip") << 1 << QList<State>{State::Skipped, State::Done, State::Skipped}
                              << "1 of 3 files transcribed, 2 skipped" << QByteArray("old");
        QTest::newRow("cancel") << 2 << QList<State>{State::Waiting, State::Waiting, State::Waiting}
                                << "Transcription has been canceled" << QByteArray("old");
        QTest::newRow("closed") << -1
                                << QList<State>{State::Waiting, State::Waiting, State::Waiting}
                                << "Transcription has been canceled" << QByteArray("old");
    }
    void existingTranscripts() {
        QFETCH(int, answer);
        const QStringList files = {media("one.mp3"), media("two.mp3"), media("three.mp3")};
        AppFolder::writeFile(transcript("one", ".txt"), "old");
        AppFolder::writeFile(transcript("three", ".srt"), "old");
        form()->FormDropFiles(files);
        m_dialogs.nextChoice(answer);
        runQueue();

        QCOMPARE(m_dialogs.calls().size(), 1);
        const ScriptedDialogs::Call& call = m_dialogs.calls().first();
        QCOMPARE(call.kind, ScriptedDialogs::Kind::Choose);
        QVERIFY(call.text.startsWith("Transcripts already exist for 2 files of the queue."));
        QCOMPARE(call.answers, QStringList({"Overwrite", "Skip those files", "Cancel"}));
        QTEST(states(), "states");
        QTEST(statusText(), "summary");
        QTEST(AppFolder::readFile(transcript("one", ".txt")), "oldContent");
    }

    // Stop ends the current file, keeping its old transcripts, and asks about the rest: the
    // first time the queue goes on, the second time the rest is cancelled.
    void stopThenCancelTheRest() {
        qputenv("FAKE_WHISPER_SCRIPT", kEndless);
        AppFolder::writeFile(transcript("one", ".txt"), "old");
        form()->FormDropFiles({media("one.mp3"), media("two.mp3"), media("three.mp3")});
        m_dialogs.nextChoice(0);
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        form()->ButtonTranscribe->click();
        waitForTranscribing(0);
        QVERIFY(form()->ButtonStopTranscribing->isEnabled());
        QVERIFY(!form()->ButtonTranscribe->isEnabled());
        m_dialogs.nextConfirm(false); // go on with the rest
        form()->ButtonStopTranscribing->click();
        waitForTranscribing(1);
        m_dialogs.nextConfirm(true); // cancel the rest
        form()->ButtonStopTranscribing->click();
        QVERIFY(ended.wait(30000));

        // A stopped file has not failed.
        QCOMPARE(states(), QList<State>({State::Stopped, State::Stopped, State::Skipped}));
        QCOMPARE(stateTexts(), QStringList({"stopped", "stopped", "skipped: cancelled"}));
        QCOMPARE(AppFolder::readFile(transcript("one", ".txt")), QByteArray("old"));
        QVERIFY(log().contains("Transcription halted"));
        QCOMPARE(statusText(), QString("0 of 3 files transcribed, 2 stopped, 1 skipped"));
        QCOMPARE(m_dialogs.calls().size(), 3);
        QCOMPARE(m_dialogs.calls().at(1).caption, QString("Transcription halted"));
        QVERIFY(leftoversIn(m_folder->tempDir()).isEmpty());
        QVERIFY(!form()->ButtonStopTranscribing->isEnabled());
    }

    // With two files at a time, the main window's Pause pauses both and Resume lets both go on.
    void pauseReachesEveryRunningFile() {
        qputenv("FAKE_WHISPER_SCRIPT", kEndless);
        qputenv("VARUNDO_JOBS", "2");
        form()->FormDropFiles({media("one.mp3"), media("two.mp3")});
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        form()->ButtonTranscribe->click();
        waitForTranscribing(0);
        waitForTranscribing(1);
        QToolButton* pause = form()->StatusBar->pauseButton();
        QTRY_VERIFY(pause->isVisible());
        pause->click();
        QTRY_VERIFY(stateTexts().at(0).endsWith(", paused") &&
                    stateTexts().at(1).endsWith(", paused"));
        QCOMPARE(pause->text(), QString("Resume"));
        pause->click();
        QTRY_VERIFY(!stateTexts().at(0).contains("paused") &&
                    !stateTexts().at(1).contains("paused"));
        // Nothing waits: Stop ends both without a question.
        form()->ButtonStopTranscribing->click();
        QVERIFY(ended.wait(30000));
        qputenv("VARUNDO_JOBS", "1");
    }

    // Files dropped or chosen while the queue runs join it; a waiting one can be removed.
    void addingDuringARun() {
        qputenv("FAKE_WHISPER_SCRIPT", "segments 1 0;sleep 300;outputs;exit 0");
        form()->FormDropFiles({media("one.mp3"), media("two.mp3")});
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        form()->ButtonTranscribe->click();
        waitForTranscribing(0);

        form()->FormDropFiles({media("three.mp3")});
        QVERIFY(form()->ButtonLoad->isEnabled());
        m_dialogs.nextOpenFiles({media("four.mp3"), media("five.mp3")});
        form()->ButtonLoad->click();
        QCOMPARE(m_dialogs.calls().last().dialog.multipleSelection, true);
        QCOMPARE(queue().size(), 5);
        QVERIFY(!queue().remove(queue().entries().at(0).id)); // running
        QVERIFY(queue().remove(queue().entries().at(3).id));  // four, waiting
        QVERIFY(ended.wait(60000));

        QCOMPARE(states(), QList<State>(4, State::Done));
        QVERIFY(log().contains("File 4 of 4: five.mp3"));
        QCOMPARE(statusText(), QString("4 of 4 files transcribed"));
        QVERIFY(!QFile::exists(transcript("four", ".txt")));
    }

    // A dropped folder stands for the media files directly inside it; so does a choice of
    // several files in the open dialog.
    void droppedFolderAndSeveralChosen() {
        const QString folder = native(m_folder->path("media/talks"));
        for (const char* name : {"b.mp3", "a.wav", "notes.txt", "inner/c.mp3"})
            AppFolder::writeFile(folder + "/" + QString(name), "media");
        form()->FormDropFiles({folder});
        QStringList queued;
        for (const QueueEntry& entry : queue().entries())
            queued << entry.mediaFile;
        QCOMPARE(queued, QStringList({native(folder + "/a.wav"), native(folder + "/b.mp3")}));

        m_dialogs.nextOpenFiles({media("one.mp3"), media("two.mp3")});
        form()->ButtonLoad->click();
        QCOMPARE(queue().size(), 4);
        QVERIFY(form()->mediaFile.isEmpty()); // nothing loaded alone
        runQueue();
        QCOMPARE(states(), QList<State>(4, State::Done));

        // The list stays until cleared.
        QueueWindow* window = form()->queue()->window();
        QCOMPARE(window->list->topLevelItemCount(), 4);
        QCOMPARE(window->summary->text(), QString("4 of 4 files transcribed"));
        window->buttonClear->click();
        QCOMPARE(window->list->topLevelItemCount(), 0);
        QVERIFY(queue().isEmpty());
        // The summary spoke of the files Clear took away.
        QCOMPARE(window->summary->text(), QString());
    }

    // A file loaded alone before a queue is not what Transcribe runs after it: the queue
    // converted its files in the window's place, so nothing is loaded any more until the
    // next load, which keeps the queue's lines in the log.
    void aQueueForgetsTheLoadedFile() {
        QVERIFY(load(media("alone.mp3")));
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        form()->FormDropFiles({media("one.mp3"), media("two.mp3")});
        runQueue();
        QCOMPARE(states(), QList<State>({State::Done, State::Done}));
        QCOMPARE(form()->EditFileName->text(), QString());
        QVERIFY(!form()->ButtonTranscribe->isEnabled());
        form()->ButtonTranscribe->click();
        QVERIFY(!form()->isBusy());
        QVERIFY(!QFile::exists(transcript("alone", ".txt")));

        QVERIFY(load(media("three.mp3")));
        QCOMPARE(form()->EditFileName->text(), media("three.mp3"));
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        QVERIFY(log().contains("2 of 2 files transcribed"));
    }

    // A done file's transcript (its subtitles, which the viewer reads) can be asked for from
    // the queue window, with its recording.
    void doneFileOffersItsTranscript() {
        form()->FormDropFiles({media("one.mp3"), media("two.mp3")});
        runQueue();
        QueueWindow* window = form()->queue()->window();
        QSignalSpy requested(form(), &TFormWhisper::transcriptRequested);
        window->list->setCurrentItem(window->list->topLevelItem(1));
        QVERIFY(window->buttonOpen->isEnabled());
        window->buttonOpen->click();
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().at(0).toString(), transcript("two", ".srt"));
        QCOMPARE(requested.first().at(1).toString(), media("two.mp3"));
        QCOMPARE(form()->transcriptViewers()->windows().size(), 1);
    }

    // Closing during a queue asks once; then the current file is stopped and the window
    // closes once it has ended.
    void closeDuringAQueue() {
        qputenv("FAKE_WHISPER_SCRIPT", kEndless);
        form()->FormDropFiles({media("one.mp3"), media("two.mp3")});
        form()->ButtonTranscribe->click();
        waitForTranscribing(0);

        m_dialogs.nextConfirm(false);
        QVERIFY(!form()->close());
        QVERIFY(form()->queue()->isRunning());

        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        m_dialogs.nextConfirm(true);
        QVERIFY(!form()->close());
        QVERIFY(!form()->close()); // asked once only
        QVERIFY(ended.wait(30000));
        QTRY_VERIFY(!form()->isVisible());
        QCOMPARE(m_dialogs.calls().size(), 2);
        QCOMPARE(m_dialogs.calls().at(0).caption, QString("Close Varundo?"));
        QCOMPARE(states(), QList<State>({State::Stopped, State::Skipped}));
        QVERIFY(leftoversIn(m_folder->tempDir()).isEmpty());
    }
};

QTEST_MAIN(TestQueue)
#include "test_queue.moc"
