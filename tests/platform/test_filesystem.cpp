/*
 * Exercises the file and temporary-name helpers against a real disk, with a new temporary folder
 * for each run of a test. Qt Test calls init() before each test slot, and before each data row, so
 * the tests share m_dir as a fixture but not its content. A typical test prepares small files,
 * calls one helper, then checks the return value, the file contents and often the complete folder
 * listing from entries(), so that a stray leftover fails as surely as a wrong answer. Cases that
 * need another platform, root rights or a second file system skip themselves where these are not
 * available.
 */
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/tempnames.h"
#include "readonlyfolder.h"
#include "scopedenv.h"
#include "smalltmpfs.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using testfiles::readAll;
using testfiles::write;

namespace {

// Hidden entries are included, so a leftover whose name starts with a dot shows up too. Sorting by
// name lets tests compare the result with a literal list.
QStringList entries(const QString& directory) {
    return QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                     QDir::Name);
}

#ifdef Q_OS_LINUX

// Two paths lie on the same file system when these values match. A failed stat gives 0, so two
// failures compare equal and the caller takes its skip branch.
dev_t deviceOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : 0;
}
#endif

} // namespace

// Qt Test runs the private slots as tests, except for init() and the slots ending in _data, which
// supply rows to the slot of the same name. Helpers and members stay outside that section.
class TestFilesystem final : public QObject {
    Q_OBJECT

private:
    QString path(const QString& name) const { return paths::join(m_dir->path(), name); }

    // Owns the folder of the running test; destroying the object removes the folder with its
    // content.
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init() {
        // The new folder is created before the assignment destroys the previous one, so nothing
        // written by one test or data row is seen by the next.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void existence() {
        write(path(QStringLiteral("file.mp3")), "x");
        // The folder has a media extension so that a check going by the name instead of the type
        // on disk would fail here.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("dir.mp3")));
        QVERIFY(filesystem::fileExists(path(QStringLiteral("file.mp3"))));
        QVERIFY(!filesystem::directoryExists(path(QStringLiteral("file.mp3"))));
        QVERIFY(!filesystem::fileExists(path(QStringLiteral("dir.mp3"))));
        QVERIFY(filesystem::directoryExists(path(QStringLiteral("dir.mp3"))));
        QVERIFY(!filesystem::fileExists(path(QStringLiteral("missing"))));
        QVERIFY(!filesystem::directoryExists(path(QStringLiteral("missing"))));
        QVERIFY(!filesystem::fileExists(QString()));
        QVERIFY(!filesystem::directoryExists(QString()));
#ifndef Q_OS_WIN
        // Links are judged by their target: a link to a folder is no file, and a link to nothing
        // is no file either. Windows is left out because QFile::link makes a shortcut file there.
        QVERIFY(QFile::link(path(QStringLiteral("file.mp3")), path(QStringLiteral("to-file"))));
        QVERIFY(QFile::link(path(QStringLiteral("dir.mp3")), path(QStringLiteral("to-dir"))));
        QVERIFY(QFile::link(path(QStringLiteral("missing")), path(QStringLiteral("dangling"))));
        QVERIFY(filesystem::fileExists(path(QStringLiteral("to-file"))));
        QVERIFY(filesystem::directoryExists(path(QStringLiteral("to-dir"))));
        QVERIFY(!filesystem::fileExists(path(QStringLiteral("to-dir"))));
        QVERIFY(!filesystem::fileExists(path(QStringLiteral("dangling"))));
#endif
    }

    void writableFolderLeavesNothingBehind() {
        // Names already taken by a file or a folder are passed over, never touched.
        write(path(QStringLiteral("tstperm00000.tmp")), "keep");
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("tstperm00001.tmp")));
        // Taken after both names are occupied and compared after both calls, so a probe file left
        // by either form of the path shows as an extra entry.
        const QStringList before = entries(m_dir->path());
        QVERIFY(filesystem::isDirectoryWritable(m_dir->path()));
        QVERIFY(filesystem::isDirectoryWritable(paths::withTrailingDelimiter(m_dir->path())));
        QCOMPARE(entries(m_dir->path()), before);
        // Overwriting the file would not change the listing, so its content is checked as well.
        QCOMPARE(readAll(path(QStringLiteral("tstperm00000.tmp"))), QByteArray("keep"));
    }

    // A plain file, a path that does not exist and an empty path all answer false, so a caller
    // need not check for a folder first.
    void notAFolderIsNotWritable() {
        write(path(QStringLiteral("file")), "x");
        QVERIFY(!filesystem::isDirectoryWritable(path(QStringLiteral("file"))));
        QVERIFY(!filesystem::isDirectoryWritable(path(QStringLiteral("missing"))));
        QVERIFY(!filesystem::isDirectoryWritable(QString()));
    }

    void readOnlyFolderIsNotWritable() {
#ifdef Q_OS_WIN
        QSKIP("Folder permissions are not tested on Windows");
#else
        const QString folder = path(QStringLiteral("read-only"));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("read-only")));
        write(paths::join(folder, QStringLiteral("talk.mp3")), "x");
        // Read and execute without write: the folder can still be listed and entered, but nothing
        // can be added to it.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup));
        bool immutable = false;
        // Root is not held back by permission bits, so the folder has to be made immutable
        // instead. Where that fails, write permission is given back before the skip so that m_dir
        // can remove the folder.
        if (::geteuid() == 0) {
#ifdef Q_OS_LINUX
            immutable = setImmutable(folder, true);
#endif
            if (!immutable) {
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
                QSKIP("Running as root and the folder cannot be made immutable here");
            }
        }
        // Results are stored here and checked only after the folder is writable again. A failing
        // check leaves the slot at once, and the folder could then not be emptied and removed.
        const bool writable = filesystem::isDirectoryWritable(folder);
        const QStringList listed = entries(folder);
#ifdef Q_OS_LINUX
        // The immutable flag has to go first, because permissions cannot be changed while it is
        // set.
        if (immutable)
            QVERIFY(setImmutable(folder, false));
#endif
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        QCOMPARE(listed, QStringList{QStringLiteral("talk.mp3")});
        QVERIFY(!writable);
#endif
    }

    void deleteFile() {
        write(path(QStringLiteral("a.wav")), "x");
        QVERIFY(filesystem::deleteFile(path(QStringLiteral("a.wav"))));
        QVERIFY(!QFile::exists(path(QStringLiteral("a.wav"))));
        // The second call finds nothing to delete and still succeeds: the file being absent
        // afterwards is what counts.
        QVERIFY(filesystem::deleteFile(path(QStringLiteral("a.wav"))));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("d.wav")));
        // A folder is refused even when it is empty.
        QVERIFY(!filesystem::deleteFile(path(QStringLiteral("d.wav"))));
    }

    void replaceFileOnOneFileSystem() {
        const QString source = path(QStringLiteral("whsp00001.tmp.srt"));
        const QString destination = path(QStringLiteral("talk-it.srt"));
        write(source, "new");
        write(destination, "old");
        QString error;
        // This is a move: the destination takes over the new content and the source name
        // disappears.
        QVERIFY2(filesystem::replaceFile(source, destination, &error), qPrintable(error));
        QCOMPARE(readAll(destination), QByteArray("new"));
        QVERIFY(!QFile::exists(source));

        // A missing source leaves the destination alone and says why.
        QVERIFY(!filesystem::replaceFile(source, destination, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(destination), QByteArray("new"));

        // No destination yet: it is created.
        write(source, "first");
        const QString fresh = path(QStringLiteral("fresh.txt"));
        // The error argument may be left out.
        QVERIFY(filesystem::replaceFile(source, fresh));
        QCOMPARE(readAll(fresh), QByteArray("first"));
    }

    void replaceFileAcrossFileSystems() {
#ifndef Q_OS_LINUX
        QSKIP("Needs a second file system at /dev/shm");
#else
        QTemporaryDir other(QStringLiteral("/dev/shm/varundo-test-XXXXXX"));
        // A plain rename cannot cross file systems, so success below needs a real copy. If both
        // folders were on one device, a rename would do and the copy would go untested.
        if (!other.isValid() || deviceOf(other.path()) == deviceOf(m_dir->path()))
            QSKIP("/dev/shm is not a file system of its own here");
        const QString source = paths::join(other.path(), QStringLiteral("whsp00001.tmp.txt"));
        const QString destination = path(QStringLiteral("talk-it.txt"));
        // 3 * 1024 * 1024 + 17 is 3145745 bytes, an uneven size that leaves a short last piece
        // when copied in blocks. The zero byte at the start would cut the data if it were handled
        // as a C string, and the 'z' shows that the last byte arrived.
        QByteArray content(3 * 1024 * 1024 + 17, 'a');
        content[0] = '\0';
        content[content.size() - 1] = 'z';
        write(source, content);
        write(destination, "old");
        QString error;
        QVERIFY2(filesystem::replaceFile(source, destination, &error), qPrintable(error));
        QVERIFY(readAll(destination) == content);
        QVERIFY(!QFile::exists(source));
        // Only the destination is left: no half-written copy lies beside it.
        QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("talk-it.txt")});

        // A copy that cannot be made (its folder is gone) leaves the source in place.
        write(source, "again");
        QVERIFY(!filesystem::replaceFile(source, path(QStringLiteral("gone/x.txt")), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(source), QByteArray("again"));
#endif
    }

    // Every save goes through one helper: on a full disk it fails, says so, and leaves the
    // old file whole and nothing beside it (a buffered write once renamed an empty file over
    // a good transcript).
    void aFullDiskLeavesTheOldFile_data() {
        QTest::addColumn<int>("newSize");
        // Chooses the helper under test: false writes the bytes with writeFileAtomically(), true
        // moves a finished file into place with replaceFile().
        QTest::addColumn<bool>("copied");
        QTest::newRow("a few bytes") << 40 << false;
        // The 40 bytes of the row above can wait in a buffer and fail only when flushed, while
        // 40960 bytes can already fail during the write.
        QTest::newRow("more than a write buffer") << 40 * 1024 << false;
        QTest::newRow("placed from another file system") << 40 << true;
    }
    void aFullDiskLeavesTheOldFile() {
        QFETCH(int, newSize);
        QFETCH(bool, copied);
        SmallTmpfs disk(64);
        if (!disk.isMounted())
            QSKIP("mounting a file system needs root on Linux");
        const QString target = disk.path(QStringLiteral("talk-it.srt"));
        const QByteArray old = "1\n00:00:00,000 --> 00:00:01,000\n Old.\n\n";
        write(target, old);
        // The source lies in m_dir, outside the small disk, so it can be complete although the
        // target's disk is full.
        const QString source = path(QStringLiteral("whsp00000.tmp.srt"));
        const QByteArray content(newSize, 'n');
        if (copied)
            write(source, content);
        // The old file has to be in place before this call, as nothing more is meant to fit until
        // freeSpace().
        disk.fill();
        QString error;
        const bool saved = copied ? filesystem::replaceFile(source, target, &error)
                                  : filesystem::writeFileAtomically(target, content, &error);
        disk.freeSpace();
        QVERIFY(!saved);
        // The message has to name the cause. In English, Linux words this error as "No space left
        // on device".
        QVERIFY2(error.contains(QStringLiteral("space"), Qt::CaseInsensitive), qPrintable(error));
        QCOMPARE(readAll(target), old);
        QCOMPARE(entries(disk.path()), QStringList{QStringLiteral("talk-it.srt")});
        // A failed move must not use up the source, which the retry below needs again.
        if (copied)
            QCOMPARE(readAll(source), content);

        // With room again the same save goes through.
        QVERIFY2(copied ? filesystem::replaceFile(source, target, &error)
                        : filesystem::writeFileAtomically(target, content, &error),
                 qPrintable(error));
        QCOMPARE(readAll(target), content);
    }

    void temporaryDirectory() {
        const QByteArray folder = QFile::encodeName(QDir::toNativeSeparators(m_dir->path()));
        {
            // TEMP is preferred to TMP. Each case has a block of its own, so its ScopedEnv objects
            // are destroyed before the next case begins.
            ScopedEnv temp("TEMP", folder);
            ScopedEnv tmp("TMP", "elsewhere");
            QCOMPARE(tempnames::temporaryDirectory(),
                     paths::withTrailingDelimiter(QFile::decodeName(folder)));
        }
        {
            ScopedEnv temp("TEMP", "/already/ends/");
            // A value that already ends in a delimiter does not get a second one.
            QCOMPARE(tempnames::temporaryDirectory(), QStringLiteral("/already/ends/"));
        }
        {
            ScopedEnv temp("TEMP", "");
            // TMP is the second choice, used when TEMP yields no folder.
            ScopedEnv tmp("TMP", folder);
            QCOMPARE(tempnames::temporaryDirectory(),
                     paths::withTrailingDelimiter(QFile::decodeName(folder)));
        }
        {
            ScopedEnv temp("TEMP", QByteArray());
            ScopedEnv tmp("TMP", QByteArray());
            // TMPDIR is the last choice and is read outside Windows only; there the result stays
            // empty.
            ScopedEnv tmpdir("TMPDIR", folder);
#ifdef Q_OS_WIN
            QCOMPARE(tempnames::temporaryDirectory(), QString());
#else
            QCOMPARE(tempnames::temporaryDirectory(),
                     paths::withTrailingDelimiter(QFile::decodeName(folder)));
#endif
        }
    }

    void uniqueTemporaryName() {
        const QString dir = paths::withTrailingDelimiter(m_dir->path());
        // A name is the prefix, a five-digit number and ".tmp", with the search starting at 00000.
        QCOMPARE(tempnames::uniqueTemporaryName(dir, QStringLiteral("whsp")),
                 dir + QStringLiteral("whsp00000.tmp"));
        // Only computed: nothing appears on disk.
        QVERIFY(entries(dir).isEmpty());

        // A folder of that name does not count, a file does.
        QVERIFY(QDir(dir).mkdir(QStringLiteral("whsp00000.tmp")));
        QCOMPARE(tempnames::uniqueTemporaryName(dir, QStringLiteral("whsp")),
                 dir + QStringLiteral("whsp00000.tmp"));
        QVERIFY(QDir(dir).rmdir(QStringLiteral("whsp00000.tmp")));
        write(dir + QStringLiteral("whsp00000.tmp"), "");
        // A leftover WAV does not move the name either.
        write(dir + QStringLiteral("whsp00001.tmp.out.wav"), "");
        // A file holds 00000, and whsp00001.tmp.out.wav is a different name from whsp00001.tmp, so
        // 00001 is still free.
        QCOMPARE(tempnames::uniqueTemporaryName(dir, QStringLiteral("whsp")),
                 dir + QStringLiteral("whsp00001.tmp"));

        // Without a folder the name is relative to the current one.
        const QString current = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir));
        const QString relative = tempnames::uniqueTemporaryName(QString(), QStringLiteral("whsp"));
        // The current folder belongs to the whole process, so it is put back before a failing
        // comparison could leave the slot.
        QVERIFY(QDir::setCurrent(current));
        QCOMPARE(relative, QStringLiteral("whsp00001.tmp"));
    }

    void reserveAndRelease() {
        const QString dir = m_dir->path();
        // A reservation creates its file, so here, unlike in uniqueTemporaryName(), a folder of
        // that name does block the number and counting goes on to 00001.
        QVERIFY(QDir(dir).mkdir(QStringLiteral("whsp00000.tmp")));
        const QString first = tempnames::reserveTemporaryName(dir, QStringLiteral("whsp"));
        // The same call gives another name because the file of the first reservation is on disk by
        // now.
        const QString second = tempnames::reserveTemporaryName(dir, QStringLiteral("whsp"));
        QCOMPARE(first, path(QStringLiteral("whsp00001.tmp")));
        QCOMPARE(second, path(QStringLiteral("whsp00002.tmp")));
        QVERIFY(filesystem::fileExists(first));
        QVERIFY(filesystem::fileExists(second));

        write(first + QStringLiteral(".srt"), "s");
        write(first + QStringLiteral(".txt"), "t");
        write(first + QStringLiteral(".keep"), "k");
        // Removes the reserved file and its companions with the listed suffixes. The .vtt file
        // does not exist, which does no harm, and .keep is not listed, so it stays.
        tempnames::releaseTemporaryName(
            first, {QStringLiteral(".srt"), QStringLiteral(".vtt"), QStringLiteral(".txt")});
        QCOMPARE(entries(dir),
                 (QStringList{QStringLiteral("whsp00000.tmp"), QStringLiteral("whsp00001.tmp.keep"),
                              QStringLiteral("whsp00002.tmp")}));
        // The released name is free again.
        QCOMPARE(tempnames::reserveTemporaryName(dir, QStringLiteral("whsp")), first);

        // Nothing can be reserved in a folder that does not exist; the empty result says so.
        QCOMPARE(tempnames::reserveTemporaryName(path(QStringLiteral("missing")),
                                                 QStringLiteral("whsp")),
                 QString());
    }
};

// Creates a QCoreApplication and runs the tests without a display. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFilesystem)
#include "test_filesystem.moc"
