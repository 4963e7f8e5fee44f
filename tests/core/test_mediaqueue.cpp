// The queue of media files: order, the states an entry passes through, what may be removed,
// the summary line, the media files a folder stands for, and the names of a run's
// transcripts.
#include "core/pipeline/mediafiles.h"
#include "core/pipeline/mediaqueue.h"
#include "core/pipeline/runoutputnames.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using State = QueueEntry::State;

class TestMediaQueue : public QObject {
    Q_OBJECT

private slots:
    void statesAndRemoval() {
        MediaQueue queue;
        QSignalSpy added(&queue, &MediaQueue::entryAdded);
        QSignalSpy removed(&queue, &MediaQueue::entryRemoved);
        const QList<int> ids = queue.add({"/a/one.mp3", "/a/two.mp3", "/a/three.mp3"});
        QCOMPARE(added.count(), 3);
        QCOMPARE(queue.nextWaiting()->mediaFile, QString("/a/one.mp3"));

        queue.setConverting(ids[0]);
        QCOMPARE(queue.nextWaiting()->id, ids[1]);
        QVERIFY(!queue.remove(ids[0])); // running
        queue.setTranscribing(ids[0], 42, 65000);
        QCOMPARE(MediaQueue::stateText(*queue.entry(ids[0])),
                 QString("transcribing 42 %, 1:05 left"));
        queue.setDone(ids[0], {"/a/one-it.txt", "/a/one-it.srt"});
        QCOMPARE(MediaQueue::stateText(*queue.entry(ids[0])),
                 QString("done: one-it.txt, one-it.srt"));
        QVERIFY(!queue.remove(ids[0])); // finished: only Clear takes it away

        // Added while running: at the end, in order.
        const QList<int> later = queue.add({"/b/four.wav"});
        QCOMPARE(queue.indexOf(later[0]), 3);
        QVERIFY(queue.remove(ids[2]));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(queue.size(), 3);
        QCOMPARE(queue.waitingCount(), 2);

        queue.setConverting(ids[1]);
        queue.setFailed(ids[1], "Unable to convert that file");
        QCOMPARE(MediaQueue::stateText(*queue.entry(ids[1])),
                 QString("failed: Unable to convert that file"));
        queue.setConverting(later[0]);
        queue.clear(); // the running entry stays
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue.entries().first().id, later[0]);
        QCOMPARE(MediaQueue::stateText(queue.entries().first()), QString("converting"));
    }

    void summary_data() {
        QTest::addColumn<QList<State>>("states");
        QTest::addColumn<int>("namedApart"); // of the done entries, the first ones
        QTest::addColumn<QString>("summary");
        QTest::newRow("all kinds")
            << QList<State>{State::Done, State::Failed, State::Done, State::Skipped, State::Done}
            << 0 << "3 of 5 files transcribed, 1 failed, 1 skipped";
        QTest::newRow("all done") << QList<State>{State::Done, State::Done} << 0
                                  << "2 of 2 files transcribed";
        QTest::newRow("none done") << QList<State>{State::Failed, State::Waiting} << 0
                                   << "0 of 2 files transcribed, 1 failed";
        // A stopped file has not failed; files named apart are counted among the done ones.
        QTest::newRow("stopped") << QList<State>{State::Done, State::Stopped, State::Skipped} << 0
                                 << "1 of 3 files transcribed, 1 stopped, 1 skipped";
        QTest::newRow("named apart") << QList<State>{State::Done, State::Done, State::Done} << 2
                                     << "3 of 3 files transcribed, 2 named apart";
    }
    void summary() {
        QFETCH(QList<State>, states);
        QFETCH(int, namedApart);
        MediaQueue queue;
        queue.add({"/earlier.mp3"}); // not part of the run counted
        QList<int> ids;
        for (const State state : states) {
            const int id = queue.add({"/x.mp3"}).first();
            ids << id;
            if (state == State::Done)
                queue.setDone(id, {}, namedApart-- > 0);
            else if (state == State::Stopped)
                queue.setStopped(id);
            else if (state == State::Failed)
                queue.setFailed(id, "broken");
            else if (state == State::Skipped)
                queue.setSkipped(id, "transcripts exist");
        }
        QTEST(queue.summary(ids), "summary");
    }

    // A dropped folder stands for the media files directly inside it: those of the open
    // dialog's extensions and every other common audio and video file, in any letter case, in
    // the order of their names; other paths stay as they are.
    void folderExpansion() {
        QCOMPARE(mediaExtensions().mid(0, 7),
                 QStringList({"wav", "mp3", "m4a", "webm", "mp4", "mpeg4", "m4v"}));
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("talks/inner"));
        const QStringList media = {"a.m4v", "b10.mp3", "b9.WAV", "c.ogg",  "d.opus", "e.FLAC",
                                   "f.aac", "g.wma",   "h.aiff", "i.mkv",  "j.mov",  "k.avi",
                                   "l.mpg", "m.ts",    "n.3gp",  "o.webm", "p.m4a"};
        for (const QString& name : media + QStringList{"notes.txt", "noext", "inner/deep.mp3"})
            QFile(dir.filePath("talks/" + name)).open(QIODevice::WriteOnly);
        const QString folder = QDir::toNativeSeparators(dir.filePath("talks"));
        const QString sep = QDir::separator();
        QStringList expected{"/some/file.mp3"};
        for (const QString& name : media)
            expected << folder + sep + name;
        expected << folder + sep + "notes.txt";
        QCOMPARE(expandMediaFolders({"/some/file.mp3", folder, folder + sep + "notes.txt"}),
                 expected);
        QCOMPARE(expandMediaFolders({dir.filePath("talks/inner/..") + "/../talks/inner"}).size(),
                 1);
        // A folder without media files stays, so that the caller can say why nothing came of it.
        QDir().mkpath(dir.filePath("empty"));
        QCOMPARE(expandMediaFolders({dir.filePath("empty")}), QStringList{dir.filePath("empty")});
    }

    // Files of one run whose transcripts would have the same names: the later ones are named
    // apart, by their whole file name, then with a counter.
    void runOutputNames_data() {
        QTest::addColumn<QString>("outputFolder");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("bases"); // "*" after a base named apart
        QTest::newRow("other extension") << "" << QStringList{"/m/x.wav", "/m/x.flac", "/m/y.wav"}
                                         << QStringList{"/m/x", "/m/x.flac*", "/m/y"};
        QTest::newRow("audio beside video") << "" << QStringList{"/m/talk.mp3", "/m/talk.mp4"}
                                            << QStringList{"/m/talk", "/m/talk.mp4*"};
        QTest::newRow("other folders apart")
            << "" << QStringList{"/a/ep1.mp3", "/b/ep1.mp3"} << QStringList{"/a/ep1", "/b/ep1"};
        QTest::newRow("other folders, one output folder")
            << "/out" << QStringList{"/a/ep1.mp3", "/b/ep1.mp3", "/c/ep1.mp3"}
            << QStringList{"/a/ep1", "/b/ep1.mp3*", "/c/ep1.mp3-2*"};
        // A name with its extension that an earlier file has already as its usual one.
        QTest::newRow("whole name taken")
            << "" << QStringList{"/m/x.wav.ogg", "/m/x.flac", "/m/x.wav"}
            << QStringList{"/m/x.wav", "/m/x", "/m/x.wav-2*"};
        QTest::newRow("the same file twice")
            << "" << QStringList{"/m/x.wav", "/m/x.wav"} << QStringList{"/m/x", "/m/x"};
    }
    void runOutputNames() {
        QFETCH(QString, outputFolder);
        QFETCH(QStringList, files);
        RunOutputNames names(QDir::toNativeSeparators(outputFolder));
        QStringList bases;
        for (const QString& file : files) {
            const RunOutputNames::Names taken = names.take(QDir::toNativeSeparators(file));
            bases << QDir::fromNativeSeparators(taken.outputBase) + (taken.namedApart ? "*" : "");
        }
        QTEST(bases, "bases");
    }
};

QTEST_GUILESS_MAIN(TestMediaQueue)
#include "test_mediaqueue.moc"
