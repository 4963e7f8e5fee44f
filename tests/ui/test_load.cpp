// Loading a media file with the Load button or a drop, and its conversion by the fake
// converter: what is refused, what a failed conversion leaves, the temporary WAV's name and
// life, and that no two jobs work on the WAV at once.
#include "core/jobs/conversionjob.h"
#include "readonlyfolder.h"
#include "scopedenv.h"
#include "ui/queuecontroller.h"
#include "windowfixture.h"

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

// Windows gets backslashes here, other systems get the path back unchanged. Expected paths go
// through it because they are compared as plain strings with the paths the form holds.
QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Apart from this one, the texts are compared whole with the status panel or the message boxes, so
// a changed letter in the window fails the tests. This one is written to the panel by the test
// itself, in jobsDoNotOverlapWithAConversion().
const char* const converting = "Media file is being converted...";
const char* const converted = "File has been converted";
const char* const pleaseWait = "Please wait until the current job has ended";
const char* const noFile = "No file selected";
const char* const notWritable = "The folder containing your media file is not writable";
const char* const unableToConvert = "Unable to convert that file";

// Takes the bare file name, not the path: "second.wav" gives the line Media file "second.wav" is
// ready to be transcribed.
QString readyLine(const QString& fileName) {
    return "Media file \"" + fileName + "\" is ready to be transcribed.";
}

} // namespace

// Drives loads in a real window against the fake converter. init() prepares the folder and the
// environment but does not start the window: each test calls start() itself, so that it can first
// lay out settings, taken names or variables. Most tests go through load() or drop(), which return
// once no job is running; those that look into a running job call the form directly and wait on
// their own jobEnded spy.
class TestLoad : public QObject, protected WindowFixture {
    Q_OBJECT

    std::unique_ptr<ScopedEnv> m_temp;
    // The guards are held by pointer because their values depend on m_folder, which is there only
    // after setUp(); cleanup() ends them before it gives up the folder.
    std::unique_ptr<ScopedEnv> m_tmp;
    std::unique_ptr<ScopedEnv> m_argsFile;
    // Must stay outside the temporary folder, because several tests expect tempEntries() to be
    // empty after the close.
    QString argsFile() const { return m_folder->path("converter-args.txt"); }
    // The name is joined as it stands, so the trailing '/' of "whsp00000.tmp/" survives and
    // temporaryName() can tell a folder from a file.
    QString temp(const QString& name = QString()) const {
        return native(m_folder->tempDir() + '/' + name);
    }
    // Files of the temporary folder, the program's own and what a test left there.
    QStringList tempEntries() const {
        // QDir sorts by name unless told otherwise, so two of these lists can be compared
        // directly. Hidden entries are not listed.
        return QDir(m_folder->tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    // A media file in a folder whose name holds blanks, a comma and non-ASCII letters.
    QString media(const QString& name, const QString& folder = "my talks, \u00e9t\u00e9") {
        // The default folder is awkward on purpose: its blanks and comma show whether a path
        // reaches the converter as one argument, its accented letters whether the encoding
        // survives. The same name and folder give the same path again.
        const QString path = m_folder->path(folder + '/' + name);
        AppFolder::writeFile(path, "media");
        return native(path);
    }
    // Drops the '\r' that splitting at '\n' leaves, so contains() can match whole lines. A
    // whole-line match matters for folders: a setting that ends in "/a/b" does not pass for one
    // that ends in "/a".
    QStringList settingsLines() const {
        QStringList lines =
            QString::fromUtf8(AppFolder::readFile(m_folder->settingsFile())).split('\n');
        for (QString& line : lines)
            if (line.endsWith('\r'))
                line.chop(1);
        return lines;
    }
    // The converter's argument lists, one per run.
    QList<QStringList> converterRuns() const {
        // The file grows through a test and is not emptied between loads, so the number of runs
        // includes the earlier ones. The text "--- ffmpeg\n-i\na.mp3\n" becomes one run, {"-i",
        // "a.mp3"}.
        QStringList lines = QString::fromUtf8(AppFolder::readFile(argsFile())).split('\n');
        // Splitting an empty text still gives one empty string. Removing it leaves no lines, and
        // so no runs, when the converter has recorded nothing.
        lines.removeLast(); // after the last line end
        QList<QStringList> runs;
        for (const QString& line : lines) {
            // Each header opens a new list and the lines below it are its arguments. Empty lines
            // are kept, so an empty argument would show up as one.
            if (line == "--- ffmpeg")
                runs.append(QStringList());
            else if (!runs.isEmpty())
                runs.last().append(line);
        }
        return runs;
    }

    // Hides the fixture's load() to check the window before and after it; std::nullopt stands for
    // a cancelled dialog. A failed QVERIFY returns from this helper only: the calling test goes
    // on, but is reported as failed.
    void load(const std::optional<QString>& answer) {
        QVERIFY(form()->ButtonLoad->isEnabled());
        QVERIFY(WindowFixture::load(answer));
        QVERIFY(!form()->isBusy());
    }
    // Calls the form's drop handler directly, without drag events; droppedFilesGoToTheQueue() and
    // droppedLatin1NameIsNamed() cover the events. The spy has to exist before the call, or an
    // early end of the job would be missed.
    void drop(const QStringList& fileNames) {
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        form()->FormDropFiles(fileNames);
        // A refused drop starts no job, so waiting for jobEnded would run into the time limit and
        // fail.
        if (form()->isBusy())
            QVERIFY(ended.wait(30000));
        QVERIFY(!form()->isBusy());
    }

private slots:
    void init() {
        setUp();
        // The window looks up its temporary folder through the environment, so TEMP has to be set
        // before a test calls start().
        m_temp = std::make_unique<ScopedEnv>("TEMP", QFile::encodeName(m_folder->tempDir()));
        m_tmp = std::make_unique<ScopedEnv>("TMP", QByteArray());
        m_argsFile =
            std::make_unique<ScopedEnv>("FAKE_FFMPEG_ARGS_FILE", QFile::encodeName(argsFile()));
        // A script left in the environment would change what the fakes do in tests that count on
        // their default behaviour.
        qunsetenv("FAKE_FFMPEG_SCRIPT");
        qunsetenv("FAKE_WHISPER_SCRIPT");
    }
    // Qt Test calls this after failed tests too. That matters for the scripts: tests set them with
    // plain qputenv(), and a failed check leaves the test before it could unset them. The guards
    // go in the reverse order of init(), and the folder they point into goes last.
    void cleanup() {
        tearDown();
        qunsetenv("FAKE_FFMPEG_SCRIPT");
        qunsetenv("FAKE_WHISPER_SCRIPT");
        m_argsFile.reset();
        m_tmp.reset();
        m_temp.reset();
        m_folder.reset();
    }

    // Two loads and a close in one window. Both dialogs must start in the folder given in the
    // settings, and after the close the settings file must name the folder of the second media
    // file.
    void loadConvertsAndKeepsTheStoredFolderUntilClose() {
        QVERIFY(start("[user settings]\r\nmedia file directory=" +
                      QFile::encodeName(native("/stored")) + "\r\n"));
        const QString first = media("talk.final.mp3");
        const QString firstFolder = native(QFileInfo(first).absolutePath());
        // Without these start-up lines, the single-line log expected after the load would not
        // prove that the load cleared it.
        QVERIFY(form()->MemoLog->lines().size() > 1); // version line and instructions
        load(first);

        const FileOpenDialog shown = m_dialogs.calls().first().dialog;
        QCOMPARE(shown.initialDirectory, native("/stored"));
        QCOMPARE(shown.filter, QStringLiteral("wav, mp3, m4a audio file|*.wav;*.mp3;*.m4a;*.webm|"
                                              "mpeg4, webm video file|*.mp4;*.mpeg4;*.m4v;*.webm|"
                                              "Any fine|*.*"));
        QCOMPARE(shown.defaultExtension, QStringLiteral(".wav"));
        QCOMPARE(m_dialogs.messages(), QStringList());

        // The WAV's name is the reserved name whsp00000.tmp with .out.wav appended, which is why
        // both files are looked for below.
        const QString wav = temp("whsp00000.tmp.out.wav");
        QCOMPARE(form()->mediaFile, first);
        QCOMPARE(form()->EditFileName->text(), first);
        QCOMPARE(form()->outputBase, native(firstFolder + "/talk.final"));
        QCOMPARE(form()->wavFile, wav);
        // These are the arguments as the child received them: each path is one entry without
        // quotes, in spite of the blanks in the folder name.
        QCOMPARE(converterRuns(),
                 QList<QStringList>({{"-i", first, "-ar", "16000", "-ac", "2", wav}}));
        // The same arguments in text form start with a blank and carry quotes around both paths;
        // the quotes are gone by the time the child sees them.
        QCOMPARE(ConversionJob::argumentText(first, wav),
                 " -i \"" + first + "\" -ar 16000 -ac 2 \"" + wav + "\"");
        // Reads the header of the file that was written; the two values must agree with the -ar
        // 16000 and -ac 2 passed above.
        const AppFolder::WavFormat format = AppFolder::readWavFormat(wav);
        QCOMPARE(format.sampleRate, 16000u);
        QCOMPARE(format.channels, quint16(2));
        QVERIFY(QFile::exists(temp("whsp00000.tmp"))); // the name stays taken
        QCOMPARE(form()->StatusBar->panelText(0), QString(converted));
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        QVERIFY(form()->ButtonLoad->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        // The first accepted load empties the log, start-up lines included.
        QCOMPARE(form()->MemoLog->lines(), QStringList{readyLine("talk.final.mp3")});

        // The second load: the log goes on, the dialog still starts in the folder of the
        // settings file, and the WAV of the first load makes room for the new one.
        const QString second = media("second.wav", "other");
        // This file lies in a different folder from the first, so a dialog that started at the
        // last used folder would be caught by the next check.
        load(second);
        QCOMPARE(m_dialogs.calls().last().dialog.initialDirectory, native("/stored"));
        QCOMPARE(m_dialogs.calls().last().dialog.fileName, first); // kept between loads
        QCOMPARE(form()->MemoLog->lines(),
                 QStringList({readyLine("talk.final.mp3"), readyLine("second.wav")}));
        QCOMPARE(form()->wavFile, wav);
        QCOMPARE(converterRuns().size(), 2);
        // Argument 0 is -i, so argument 1 is the source file.
        QCOMPARE(converterRuns().last().at(1), second);

        QVERIFY(form()->close());
        QCOMPARE(tempEntries(), QStringList());
        QVERIFY2(settingsLines().contains("media file directory=" +
                                          native(QFileInfo(second).absolutePath())),
                 qPrintable(settingsLines().join('|')));
    }

    void outputBase_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::newRow("dotted name: only the last extension goes") << "rec.2024.final.m4a"
                                                                   << "rec.2024.final";
        QTest::newRow("name without extension") << "talk"
                                                << "talk";
        QTest::newRow("a name that is only an extension") << ".mp3"
                                                          << "";
    }

    void outputBase() {
        QFETCH(QString, name);
        QFETCH(QString, base);
        QVERIFY(start());
        const QString file = media(name);
        load(file);
        // The expected base is put together from folder, separator and name, because for ".mp3"
        // the name part is empty and the base ends right after the separator. For
        // "rec.2024.final.m4a" only ".m4a" is cut.
        QCOMPARE(form()->outputBase,
                 native(QFileInfo(file).absolutePath()) + QDir::separator() + base);
        QCOMPARE(form()->MemoLog->lines(), QStringList{readyLine(name)});
    }

    void outputBaseAtTheRoot() {
        // QTemporaryFile replaces the XXXXXX and keeps the .mp3 behind it. It deletes the file
        // when it goes out of scope, so nothing stays in the root folder even when a check below
        // fails.
        QTemporaryFile file(QDir::rootPath() + "varundo-load-XXXXXX.mp3");
        if (!file.open())
            QSKIP("The root folder is not writable here");
        file.write("media");
        // Closing writes the content out but leaves the file in place under its name, ready for
        // the load.
        file.close();
        QVERIFY(start());
        const QString path = native(QFileInfo(file.fileName()).absoluteFilePath());
        const QString root = native(QDir::rootPath());
        // Taken before the load, so files of that name that were already there do not count; the
        // load itself must not leave one behind.
        const QStringList probes = QDir::root().entryList({"tstperm*"});
        load(path);
        QCOMPARE(m_dialogs.messages(), QStringList());
        // The root already ends in a separator and the expected base has another one after it: on
        // Unix "/" and "varundo-load-abc.mp3" give "//varundo-load-abc". The folder stored in the
        // settings below is the root alone.
        QCOMPARE(form()->outputBase, root + QDir::separator() + QFileInfo(path).completeBaseName());
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        QCOMPARE(QDir::root().entryList({"tstperm*"}), probes);
        QVERIFY(form()->close());
        QVERIFY(settingsLines().contains("media file directory=" + root));
    }

    // Loads that end before the converter: nothing of the window changes but the Transcribe
    // button, and the next click on Load shows the dialog again.
    void refusedLoads_data() {
        // The messages column lists the message boxes expected from the refused load, the
        // transcribe column the state of the button after it. That state depends on the row: after
        // an earlier good load a cancel, a missing file or a dropped folder leaves the button
        // enabled, while a read-only folder disables it.
        QTest::addColumn<bool>("loadedBefore");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("transcribe");
        // A cancel is reported only while no file is loaded; the next row shows that it is silent
        // after a load.
        QTest::newRow("cancel before any load")
            << false << "cancel" << QStringList{noFile} << false;
        QTest::newRow("cancel after a load") << true << "cancel" << QStringList() << true;
        QTest::newRow("typed name that does not exist")
            << true << "missing" << QStringList() << true;
        QTest::newRow("dropped folder") << false << "drop folder" << QStringList() << false;
        QTest::newRow("dropped folder after a load")
            << true << "drop folder" << QStringList() << true;
        QTest::newRow("read-only folder")
            << true << "read-only" << QStringList{notWritable} << false;
        QTest::newRow("read-only folder, dropped, first load")
            << false << "drop read-only" << QStringList{notWritable} << false;
    }

    void refusedLoads() {
        QFETCH(bool, loadedBefore);
        QFETCH(QString, action);
        QFETCH(QStringList, messages);
        QFETCH(bool, transcribe);
        QVERIFY(start());
        if (loadedBefore) {
            load(media("talk.mp3"));
            QVERIFY(form()->ButtonTranscribe->isEnabled());
        }
        // Forgets the dialog and any message of the first load, so the checks below see only what
        // the refused one caused.
        m_dialogs.clear();
        const QString mediaFile = form()->mediaFile;
        const QString wavFile = form()->wavFile;
        const QString outputBase = form()->outputBase;
        const QStringList log = form()->MemoLog->lines();
        const QString status = form()->StatusBar->panelText(0);
        // Either 0 or 1, depending on the earlier load. It must not grow, which shows that the
        // converter was not started for the refused file.
        const int runs = converterRuns().size();

        if (action == "cancel") {
            load(std::nullopt);
        } else if (action == "missing") {
            // Nothing is created at this path; it stands for a name typed into the dialog.
            load(native(m_folder->path("my talks/typed.mp3")));
        } else if (action == "drop folder") {
            // The folder has a media extension, so it cannot be turned away for its name; it has
            // to be recognised as a folder.
            const QString folder = m_folder->path("a folder.mp3");
            QDir().mkpath(folder);
            drop({native(folder)});
        } else {
            const QString file = media("locked.mp3", "read-only");
            ReadOnlyFolder readOnly(QFileInfo(file).absolutePath());
            if (!readOnly.isReadOnly())
                QSKIP("Running as root and the folder cannot be made read-only here");
            // Makes sure that the file itself can be read, so the refusal can only come from its
            // folder.
            QVERIFY(QFileInfo(file).isReadable());
            if (action == "read-only")
                load(file);
            else
                drop({file});
            // Testing whether the folder is writable must not leave a file in it.
            QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files),
                     QStringList{"locked.mp3"});
        }

        QCOMPARE(m_dialogs.messages(), messages);
        QCOMPARE(form()->ButtonTranscribe->isEnabled(), transcribe);
        QCOMPARE(form()->mediaFile, mediaFile);
        QCOMPARE(form()->wavFile, wavFile);
        QCOMPARE(form()->outputBase, outputBase);
        QCOMPARE(form()->EditFileName->text(), mediaFile);
        QCOMPARE(form()->MemoLog->lines(), log);
        QCOMPARE(form()->StatusBar->panelText(0), status);
        QCOMPARE(converterRuns().size(), runs);
        // Were the flag still set after a refused drop, the next press of Load could be taken for
        // a drop; the load at the end checks that the dialog comes up.
        QVERIFY(!form()->fileDropped);
        if (loadedBefore)
            QVERIFY(QFile::exists(wavFile)); // the loaded file's WAV stays usable

        // A drop serves one load only: the next click shows the dialog.
        m_dialogs.clear();
        load(std::nullopt);
        // Looks at the first call only, because a cancel with no file loaded adds a message box
        // after the dialog.
        QCOMPARE(m_dialogs.calls().first().kind, ScriptedDialogs::Kind::OpenFile);
    }

    // A file given on the command line that cannot be loaded: the status and the log say why.
    void commandLineFileNotLoaded_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("missing") << "missing"
                                 << "it does not exist";
        QTest::newRow("folder without media files")
            << "folder"
            << "it is a folder without audio or video files";
#ifdef Q_OS_UNIX
        // Opening a FIFO for reading normally waits until a writer appears. None does here, so a
        // load that simply opened the file would hang instead of giving this reason.
        QTest::newRow("FIFO") << "fifo"
                              << "it is not a regular file (a FIFO, a device or a socket)";
        // Existence checks follow links, so a dangling link looks like a missing file; a separate
        // text tells the user that the link is there and its target is not.
        QTest::newRow("dangling link") << "link"
                                       << "it is a link to a file that does not exist";
        QTest::newRow("too long") << "long"
                                  << "the file name is too long for this system";
        QTest::newRow("Latin-1 name")
            << "latin1"
            << "its name is not valid UTF-8, which this program cannot open; rename the file";
#endif
    }
    void commandLineFileNotLoaded() {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QVERIFY(start());
        const QString folder = m_folder->path("media");
        QDir().mkpath(folder);
        // The "missing" row uses this path as it stands, with nothing created there. The other
        // rows put something at it or replace it.
        QString path = folder + "/talk.mp3";
        if (kind == "folder")
            QDir().mkpath(path);
#ifdef Q_OS_UNIX
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == "link")
            QVERIFY(QFile::link(folder + "/gone.mp3", path));
        // One name of 300 + 4 = 304 bytes, over the 255 that common Unix file systems allow. No
        // file is made, since creating it would fail for the same reason.
        if (kind == "long")
            path = folder + '/' + QString(300, 'x') + ".mp3";
        if (kind == "latin1") {
            // The name as an old disk holds it: "café.mp3" in Latin-1, as the system hands it on.
            const QByteArray name = QFile::encodeName(folder) + "/caf\xe9.mp3";
            // QFile would encode the name as UTF-8 and could not produce the single byte 0xE9, so
            // the file is made with the system call.
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
            // In a UTF-8 locale the lone byte 0xE9 decodes to the replacement character, so the
            // string can no longer be turned back into the name on disk.
            path = QString::fromLocal8Bit(name);
        }
#endif
        // The refusal has to be complete when the call returns: the checks below follow at once,
        // without waiting for a job.
        form()->openFromCommandLine({path});
        QVERIFY(!form()->isBusy());
        QCOMPARE(statusText(), "The file was not loaded: " + why);
        // The log line has more text in front of the reason, so only its end is compared.
        QVERIFY2(log().last().endsWith(" was not loaded: " + why), qPrintable(log().last()));
        QVERIFY(m_dialogs.calls().isEmpty());
        QVERIFY(form()->mediaFile.isEmpty());
    }

    // A path longer than the system allows, chosen in the dialog: the status says so.
    void tooLongPathIsNamed() {
        QVERIFY(start());
        QString path = m_folder->path("media");
        // Each step adds a separator and a name of 200 characters, which is allowed by itself,
        // until the whole path has at least 4400 bytes. This exceeds the 4096 of Linux through the
        // path's length, where the "too long" row above has a single name that is too long.
        while (path.toUtf8().size() < 4400)
            path += '/' + QString(200, 'n');
        load(path + "/talk.mp3");
        QCOMPARE(statusText(), QStringLiteral("The file name is too long for this system"));
        QVERIFY(log().last().startsWith("The file name is too long for this system ("));
        QVERIFY(m_dialogs.messages().isEmpty());
    }

    // A dropped file whose name is not UTF-8: Qt cannot open it, and the window says so.
    void droppedLatin1NameIsNamed() {
        QVERIFY(start());
        QMimeData data;
        // A URL carries a raw byte of a file name percent-encoded. E9 is é in Latin-1 but is not
        // valid UTF-8 when followed by a dot.
        data.setUrls({QUrl::fromEncoded("file:///media/caf%E9.mp3")});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(form(), &enter);
        // In a real drag, Qt delivers the drop only to a widget that accepted the enter event.
        // sendEvent() would deliver it regardless, so acceptance is checked here. A bad name must
        // not prevent it, or the user would get no explanation.
        QVERIFY(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form(), &event);
        QVERIFY(!form()->isBusy());
        QVERIFY2(statusText().startsWith("The file was not loaded: its name is not valid UTF-8"),
                 qPrintable(statusText() + " / " + log().join(" / ")));
        QVERIFY(m_dialogs.calls().isEmpty());
    }

    // A media file under a name the program takes for its WAV, in the temporary folder: the
    // program takes another name and never deletes or writes over the user's file.
    void mediaUnderAReservedName() {
        QVERIFY(start());
        // This is the name the first load would otherwise give its WAV, while whsp00000.tmp itself
        // is free. The program must therefore check both names and move on to 00001. In the
        // "leftover WAV" row of temporaryName() the same file is not the media being loaded, and
        // there the name is reused.
        const QString mediaPath = temp("whsp00000.tmp.out.wav");
        AppFolder::writeFile(mediaPath, "the user's recording");
        load(mediaPath);
        QCOMPARE(AppFolder::readFile(mediaPath), QByteArray("the user's recording"));
        QCOMPARE(form()->wavFile, temp("whsp00001.tmp.out.wav"));
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        // The clean-up at the close is the second moment at which the recording could be deleted
        // by its name.
        form()->close();
        QCOMPARE(AppFolder::readFile(mediaPath), QByteArray("the user's recording"));
    }

    void conversionFailures_data() {
        QTest::addColumn<bool>("loadedBefore");
        QTest::addColumn<QByteArray>("script"); // empty: the converter is gone
        QTest::newRow("exit 1 after a good load") << true << QByteArray("exit 1");
        QTest::newRow("exit 1 at the first load") << false << QByteArray("exit 1");
        QTest::newRow("crash") << true << QByteArray("crash");
        QTest::newRow("large exit code") << true << QByteArray("exit 255");
        QTest::newRow("converter cannot be started") << true << QByteArray();
        QTest::newRow("converter cannot be started, first load") << false << QByteArray();
    }

    void conversionFailures() {
        QFETCH(bool, loadedBefore);
        QFETCH(QByteArray, script);
        QVERIFY(start());
        if (loadedBefore)
            load(media("good.mp3"));
        // The lines of an earlier load must still stand in front of the failure's line; without an
        // earlier load there are none to keep.
        const QStringList log = loadedBefore ? form()->MemoLog->lines() : QStringList();
        m_dialogs.clear();
        // With the executable gone the process cannot start at all, which is reported differently
        // from a converter that starts and ends badly.
        if (script.isEmpty())
            QVERIFY(QFile::remove(form()->ffmpegExe));
        else
            qputenv("FAKE_FFMPEG_SCRIPT", script);

        const QString file = media("bad.mp3", "bad");
        load(file);

        QCOMPARE(m_dialogs.messages(), QStringList{unableToConvert});
        if (script.isEmpty()) {
            const QStringList reports = m_dialogs.errorReports();
            QCOMPARE(reports.size(), 1);
            const QString expected = "Failed to execute " + form()->ffmpegExe + " : ";
            // The reason after the colon comes from the system and differs between platforms, so
            // the test only asks that there is one.
            QVERIFY2(reports.first().startsWith(expected) &&
                         reports.first().size() > expected.size(),
                     qPrintable(reports.first()));
            // Being the last call, the error report comes after the message box.
            QCOMPARE(m_dialogs.calls().last().kind, ScriptedDialogs::Kind::ErrorReport);
        } else {
            QCOMPARE(m_dialogs.errorReports(), QStringList());
        }
        QVERIFY(!form()->ButtonTranscribe->isEnabled());
        QVERIFY(form()->ButtonLoad->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(form()->StatusBar->panelText(0), QString(unableToConvert));
        // One line says so, and the first load still clears the log.
        QCOMPARE(form()->MemoLog->lines().mid(0, log.size()), log);
        QVERIFY(form()->MemoLog->lines().last().startsWith("Media file \"bad.mp3\" could not be "
                                                           "converted"));
        // Unlike a refused load, a failed conversion has already replaced the media file, the
        // output base and the WAV name. The disabled Transcribe button is what keeps a job from
        // running on them.
        QCOMPARE(form()->mediaFile, file);
        QCOMPARE(form()->EditFileName->text(), file);
        QCOMPARE(form()->outputBase, native(QFileInfo(file).absolutePath() + "/bad"));
        QCOMPARE(form()->wavFile, temp("whsp00000.tmp.out.wav"));

        // A later good load recovers.
        qunsetenv("FAKE_FFMPEG_SCRIPT");
        // Puts the fake converter back in place of the one removed above; without it the recovery
        // load would fail too.
        if (script.isEmpty())
            QVERIFY(QFile::link(FAKE_FFMPEG_PATH, form()->ffmpegExe));
        load(media("again.mp3"));
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        QCOMPARE(form()->MemoLog->lines().last(), readyLine("again.mp3"));
    }

    void temporaryName_data() {
        QTest::addColumn<QString>("taken");    // made in the temporary folder first
        QTest::addColumn<QString>("variable"); // the one that names the temporary folder
        QTest::addColumn<QString>("wav");
        QTest::newRow("free") << ""
                              << "TEMP"
                              << "whsp00000.tmp.out.wav";
        // A taken name moves the number on by one, from whsp00000.tmp to whsp00001.tmp; the next
        // row shows that a folder blocks a name just as a file does.
        QTest::newRow("whsp00000.tmp taken") << "whsp00000.tmp"
                                             << "TEMP"
                                             << "whsp00001.tmp.out.wav";
        QTest::newRow("whsp00000.tmp is a folder") << "whsp00000.tmp/"
                                                   << "TEMP"
                                                   << "whsp00001.tmp.out.wav";
        // A run that ended without its clean-up; the converter would refuse to overwrite it.
        QTest::newRow("leftover WAV") << "whsp00000.tmp.out.wav"
                                      << "TEMP"
                                      << "whsp00000.tmp.out.wav";
        QTest::newRow("TMP without TEMP") << ""
                                          << "TMP"
                                          << "whsp00000.tmp.out.wav";
#ifndef Q_OS_WIN
        QTest::newRow("TMPDIR without TEMP and TMP") << ""
                                                     << "TMPDIR"
                                                     << "whsp00000.tmp.out.wav";
#endif
    }

    void temporaryName() {
        QFETCH(QString, taken);
        QFETCH(QString, variable);
        QFETCH(QString, wav);
        // Filled only in the rows that name the folder through another variable. Both guards end
        // with this function, before cleanup() ends those of init().
        std::optional<ScopedEnv> unsetTemp;
        std::optional<ScopedEnv> other;
        if (variable != "TEMP") {
            // TEMP was set by init() and would win over the variable under test, so it is emptied
            // first. For the TMPDIR row, TMP has already been given an empty value by init().
            unsetTemp.emplace("TEMP", QByteArray());
            other.emplace(variable == "TMP" ? "TMP" : "TMPDIR",
                          QFile::encodeName(m_folder->tempDir()));
        }
        if (taken.endsWith('/'))
            QVERIFY(QDir().mkpath(temp(taken)));
        else if (!taken.isEmpty())
            AppFolder::writeFile(temp(taken), "taken");
        // Taken after the row's own file or folder is made and before the window starts, so it
        // holds nothing of this run.
        const QStringList before = tempEntries();
        QVERIFY(start());

        load(media("talk.mp3"));
        QCOMPARE(m_dialogs.messages(), QStringList());
        QCOMPARE(form()->wavFile, temp(wav));
        QCOMPARE(AppFolder::readWavFormat(temp(wav)).sampleRate, 16000u);
        // Cuts the 8 characters of ".out.wav": "whsp00001.tmp.out.wav" gives the reservation
        // "whsp00001.tmp".
        const QString reservation = wav.chopped(QStringLiteral(".out.wav").size());
        QVERIFY(QFile::exists(temp(reservation)));
        QVERIFY(form()->ButtonTranscribe->isEnabled());

        // The next load frees the name and takes the same one again.
        load(media("next.mp3"));
        QCOMPARE(form()->wavFile, temp(wav));
        QVERIFY(form()->ButtonTranscribe->isEnabled());

        // Close removes the WAV and the reservation and nothing else.
        QVERIFY(form()->close());
        QStringList expected = before;
        // In the "leftover WAV" row the program took over that name, so the close removes the file
        // as its own. In the other rows the name is not in the list and removeOne() does nothing.
        expected.removeOne("whsp00000.tmp.out.wav");
        QCOMPARE(tempEntries(), expected);
        if (taken == "whsp00000.tmp")
            QCOMPARE(AppFolder::readFile(temp(taken)), QByteArray("taken"));
    }

    void jobsDoNotOverlapWithAConversion_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("succeeds");
        // The sleep keeps the converter running while the test makes its refused attempts; the two
        // endings show that these disturb neither a success nor a failure.
        QTest::newRow("converter succeeds") << QByteArray("sleep 300;outputs;exit 0") << true;
        QTest::newRow("converter fails") << QByteArray("sleep 300;exit 1") << false;
    }

    void jobsDoNotOverlapWithAConversion() {
        QFETCH(QByteArray, script);
        QFETCH(bool, succeeds);
        QVERIFY(start());
        load(media("first.mp3"));
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        m_dialogs.clear();

        // Set only after the first load, which therefore converts with the fake's default
        // behaviour and leaves Transcribe enabled for the checks below.
        qputenv("FAKE_FFMPEG_SCRIPT", script);
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        const QString second = media("second.mp3");
        m_dialogs.nextOpenFile(second);
        form()->ButtonLoadClick();
        QVERIFY(form()->isBusy());
        QVERIFY(!form()->ButtonLoad->isEnabled());
        QVERIFY(!form()->ButtonTranscribe->isEnabled());
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

        // A drop, a load and a transcription asked for now are refused and change nothing.
        const auto refused = [this] {
            // Reads the panel, then overwrites it, so that each attempt has to write the refusal
            // anew. Without the reset, the second and third attempts would pass on the text left
            // by the first.
            const bool said = form()->StatusBar->panelText(0) == pleaseWait;
            form()->StatusBar->setPanelText(0, converting);
            return said;
        };
        form()->FormDropFiles({media("dropped.mp3")});
        QVERIFY(refused());
        form()->ButtonLoadClick(); // no dialog answer queued: opening it would be unexpected
        QVERIFY(refused());
        // Called directly because a click on a disabled button does nothing; this way the
        // handler's own refusal is tested, not just the button's state.
        form()->ButtonTranscribeClick();
        QVERIFY(refused());
        QVERIFY(!form()->ButtonStopTranscribing->isEnabled());
        QCOMPARE(form()->mediaFile, second);
        QVERIFY(!form()->fileDropped);

        form()->FormDropFiles({media("dropped.mp3")}); // the last word on the panel

        QVERIFY(ended.wait(30000));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(m_dialogs.calls().first().kind, ScriptedDialogs::Kind::OpenFile);
        QCOMPARE(m_dialogs.messages(), succeeds ? QStringList() : QStringList{unableToConvert});
        // One run for the first load and one for the second; the refused attempts added none.
        QCOMPARE(converterRuns().size(), 2);
        QCOMPARE(form()->mediaFile, second);
        // The last refused drop left its text on the panel, so this also shows that the end of the
        // job replaces it.
        QCOMPARE(form()->StatusBar->panelText(0), QString(succeeds ? converted : unableToConvert));
        QVERIFY(form()->ButtonLoad->isEnabled());
        QCOMPARE(form()->ButtonTranscribe->isEnabled(), succeeds);
        QVERIFY(!QApplication::overrideCursor());
    }

    void dropDuringATranscriptionIsRefused() {
        QVERIFY(start());
        const QString first = media("first.mp3");
        load(first);
        qputenv("FAKE_WHISPER_SCRIPT", "sleep 300;exit 0");
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        form()->ButtonTranscribe->click();
        QVERIFY(form()->isBusy());
        // The recognizer's input while it runs. Comparing it again after the job shows that the
        // refused drop did not convert into the same file.
        const QByteArray wav = AppFolder::readFile(form()->wavFile);

        form()->FormDropFiles({media("dropped.mp3")});
        QCOMPARE(form()->StatusBar->panelText(0), QString(pleaseWait));
        QCOMPARE(form()->mediaFile, first);
        QCOMPARE(converterRuns().size(), 1);
        QVERIFY(ended.wait(30000));
        QCOMPARE(AppFolder::readFile(form()->wavFile), wav);
        QCOMPARE(m_dialogs.messages(), QStringList());
    }

    // A real drop event of several files: they go to the queue, and the dialog is not shown.
    void droppedFilesGoToTheQueue() {
        QVERIFY(start());
        // Events sent with sendEvent() arrive even without this property, but a real drag is
        // offered only to a widget that has it, so it is checked separately.
        QVERIFY(form()->acceptDrops());
        const QStringList files = {media("one \u00fc.mp3"), media("two.mp3"), media("three.mp3")};
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(form(), &enter);
        QVERIFY(enter.isAccepted());

        QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form(), &dropped);

        // Queued in their order; nothing is converted before Transcribe.
        QCOMPARE(m_dialogs.calls().size(), 0);
        QStringList queued;
        for (const QueueEntry& entry : form()->queue()->queue().entries())
            queued << entry.mediaFile;
        QCOMPARE(queued, files);
        QVERIFY(form()->mediaFile.isEmpty());
        QVERIFY(converterRuns().isEmpty());
        // Transcribe is available although no media file is loaded: the queued files are enough.
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        QVERIFY(form()->queue()->window() && form()->queue()->window()->isVisible());
    }

    // Closing while the converter runs ends it; the window closes after, with nothing left
    // in the temporary folder and no failure reported.
    void closeDuringAConversion() {
        QVERIFY(start());
        // The long sleep keeps the converter from finishing by itself before the close.
        qputenv("FAKE_FFMPEG_SCRIPT", "sleep 20000;outputs;exit 0");
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        m_dialogs.nextOpenFile(media("long.mp3"));
        form()->ButtonLoadClick();
        QVERIFY(form()->isBusy());
        // The first close is turned down because the converter still has to end; the window closes
        // by itself after that.
        QVERIFY(!form()->close());
        QVERIFY(ended.wait(30000));
        // The window may write its settings only after jobEnded has been seen, so the line is
        // polled for. The folder is that of the file whose conversion was cut short.
        QTRY_VERIFY(settingsLines().contains("media file directory=" +
                                             native(QFileInfo(form()->mediaFile).absolutePath())));
        QCOMPARE(tempEntries(), QStringList());
        QCOMPARE(m_dialogs.messages(), QStringList());
        QCOMPARE(m_dialogs.errorReports(), QStringList());
    }
};

QTEST_MAIN(TestLoad)
#include "test_load.moc"
