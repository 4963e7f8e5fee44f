/*
 * Checks path splitting and joining and the conversion of file dialog filters as pure text work.
 * No test touches the disk, so Windows and POSIX paths are both tried on each platform. Rows from
 * a _data slot feed the slot of the same name. Delimiters that come from the input are written out
 * in the expected text and must survive unchanged, while those added by a helper pass through
 * native().
 */
#include "platform/filefilter.h"
#include "platform/paths.h"

#include <QtTest>

// Expected values are written with '/' and '\' as they are meant; "<sep>" stands for the
// native delimiter, which is what the helpers add.
static QString native(QString text) {
    // The parameter is a copy, so replacing in place leaves the caller's text alone. "/tmp<sep>"
    // becomes "/tmp/" on POSIX and "/tmp\" on Windows; text without the marker comes back as it
    // was.
    return text.replace(QStringLiteral("<sep>"), paths::nativeDelimiter());
}

class TestPaths final : public QObject {
    Q_OBJECT

private slots:
    void delimiters() {
        // Both slashes count on each platform, although nativeDelimiter() names just one of them.
        QVERIFY(paths::isDelimiter(QLatin1Char('/')));
        QVERIFY(paths::isDelimiter(QLatin1Char('\\')));
        QVERIFY(!paths::isDelimiter(QLatin1Char(':')));
        QVERIFY(paths::endsWithDelimiter(QStringLiteral("C:\\")));
        QVERIFY(paths::endsWithDelimiter(QStringLiteral("/tmp/")));
        // An empty path has no last character and must give false.
        QVERIFY(!paths::endsWithDelimiter(QString()));
#ifdef Q_OS_WIN
        QCOMPARE(paths::nativeDelimiter(), QLatin1Char('\\'));
        QCOMPARE(paths::executableFileName(QStringLiteral("whisper")),
                 QStringLiteral("whisper.exe"));
#else
        QCOMPARE(paths::nativeDelimiter(), QLatin1Char('/'));
        QCOMPARE(paths::executableFileName(QStringLiteral("whisper")), QStringLiteral("whisper"));
#endif
    }

    void withTrailingDelimiter_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // A delimiter added here would turn a relative name into one at the root: joining an empty
        // path and "x" has to give "x", not "/x".
        QTest::newRow("empty stays empty") << QString() << QString();
        QTest::newRow("plain") << QStringLiteral("/tmp") << QStringLiteral("/tmp<sep>");
        QTest::newRow("slash kept") << QStringLiteral("/tmp/") << QStringLiteral("/tmp/");
        QTest::newRow("backslash kept")
            << QStringLiteral("C:\\Temp\\") << QStringLiteral("C:\\Temp\\");
        // The native delimiter is added whatever style the path uses, so on POSIX this row gives
        // "C:\Temp/".
        QTest::newRow("windows") << QStringLiteral("C:\\Temp") << QStringLiteral("C:\\Temp<sep>");
    }

    void withTrailingDelimiter() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(paths::withTrailingDelimiter(path), native(expected));
        // join() follows the same rule and then appends the name: "/tmp/" and "x" give "/tmp/x",
        // with no doubled delimiter.
        QCOMPARE(paths::join(path, QStringLiteral("x")), native(expected) + QStringLiteral("x"));
    }

    void pieces_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("withoutExtension");
        QTest::addColumn<QString>("directory");
        // Only the last dot starts the extension, so "final" stays in the name.
        QTest::newRow("windows") << QStringLiteral("D:\\rec\\talk.final.mp3")
                                 << QStringLiteral("talk.final.mp3") << QStringLiteral("talk.final")
                                 << QStringLiteral("D:\\rec");
        // "C:" alone would mean the current folder of that drive, so a root keeps its delimiter.
        QTest::newRow("drive root keeps its delimiter")
            << QStringLiteral("C:\\x") << QStringLiteral("x") << QStringLiteral("x")
            << QStringLiteral("C:\\");
        QTest::newRow("posix root") << QStringLiteral("/x") << QStringLiteral("x")
                                    << QStringLiteral("x") << QStringLiteral("/");
        QTest::newRow("leading backslash") << QStringLiteral("\\x.wav") << QStringLiteral("x.wav")
                                           << QStringLiteral("x") << QStringLiteral("\\");
        QTest::newRow("unc share")
            << QStringLiteral("\\\\srv\\share\\a.mp3") << QStringLiteral("a.mp3")
            << QStringLiteral("a") << QStringLiteral("\\\\srv\\share");
        // The last delimiter of either kind splits the path; the earlier ones are not converted.
        QTest::newRow("mixed delimiters")
            << QStringLiteral("C:/Users\\me/talk.mp3") << QStringLiteral("talk.mp3")
            << QStringLiteral("talk") << QStringLiteral("C:/Users\\me");
        // Both slashes before the name go, since a folder that is not a root ends without a
        // delimiter.
        QTest::newRow("doubled delimiter dropped")
            << QStringLiteral("/home/me//talk") << QStringLiteral("talk") << QStringLiteral("talk")
            << QStringLiteral("/home/me");
        // The only dot is the first character, so the complete name counts as extension and
        // nothing is left without it.
        QTest::newRow("dot file") << QStringLiteral("/m/.mp3") << QStringLiteral(".mp3")
                                  << QString() << QStringLiteral("/m");
        QTest::newRow("no extension") << QStringLiteral("/m/README") << QStringLiteral("README")
                                      << QStringLiteral("README") << QStringLiteral("/m");
        // The dot is searched for in the file name only; a search through the full path would cut
        // it inside the folder.
        QTest::newRow("dot in folder only") << QStringLiteral("/a.b/c") << QStringLiteral("c")
                                            << QStringLiteral("c") << QStringLiteral("/a.b");
        // Without a delimiter there is no folder part, and the result is empty rather than ".".
        QTest::newRow("bare name") << QStringLiteral("talk.mp3") << QStringLiteral("talk.mp3")
                                   << QStringLiteral("talk") << QString();
        QTest::newRow("non-ascii, blanks, commas")
            << QStringLiteral("/home/me/Città, prove/è una prova.m4a")
            << QStringLiteral("è una prova.m4a") << QStringLiteral("è una prova")
            << QStringLiteral("/home/me/Città, prove");
    }

    void pieces() {
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        QFETCH(QString, withoutExtension);
        QFETCH(QString, directory);
        QCOMPARE(paths::fileName(path), fileName);
        QCOMPARE(paths::fileNameWithoutExtension(path), withoutExtension);
        QCOMPARE(paths::directoryOf(path), directory);
    }

    void outputBase_data() {
        QTest::addColumn<QString>("media");
        QTest::addColumn<QString>("expected");
        // The result is the folder, a native delimiter and the name without extension. On POSIX
        // this row therefore mixes styles: "D:\rec/talk.final".
        QTest::newRow("windows") << QStringLiteral("D:\\rec\\talk.final.mp3")
                                 << QStringLiteral("D:\\rec<sep>talk.final");
        // Unlike join(), outputBase() adds its delimiter even after a root that kept its own, so
        // Windows gets "C:\\talk" with two backslashes. Building it with join() would change this
        // result and the next two.
        QTest::newRow("drive root doubles")
            << QStringLiteral("C:\\talk.mp3") << QStringLiteral("C:\\<sep>talk");
        QTest::newRow("posix root doubles")
            << QStringLiteral("/talk.mp3") << QStringLiteral("/<sep>talk");
        QTest::newRow("leading double backslash")
            << QStringLiteral("\\\\talk.mp3") << QStringLiteral("\\\\<sep>talk");
        // The name without extension is empty here, so nothing follows the added delimiter.
        QTest::newRow("dot file ends in delimiter")
            << QStringLiteral("/m/.mp3") << QStringLiteral("/m<sep>");
        // All three slashes after "m" are trimmed and one is added; of the name only ".wav" is cut
        // off.
        QTest::newRow("trailing delimiters trimmed")
            << QStringLiteral("/m///a.b.wav") << QStringLiteral("/m<sep>a.b");
        QTest::newRow("posix") << QStringLiteral("/home/me/Città/talk.mp3")
                               << QStringLiteral("/home/me/Città<sep>talk");
    }

    void outputBase() {
        QFETCH(QString, media);
        QFETCH(QString, expected);
        QCOMPARE(paths::outputBase(media), native(expected));
    }

    void nameFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        // The input alternates labels and pattern lists, separated by '|', and each pair becomes
        // one entry. "*.*" turns into "*" because as a Qt wildcard it would hide names without a
        // dot, such as README.
        QTest::newRow("model") << QStringLiteral("GGML whisper model|*.bin|Any file|*.*")
                               << QStringList{QStringLiteral("GGML whisper model (*.bin)"),
                                              QStringLiteral("Any file (*)")};
        // Commas belong to the label; only ';' separates patterns, and blanks separate them in the
        // result.
        QTest::newRow("media")
            << QStringLiteral("wav, mp3, m4a audio file|*.wav;*.mp3;*.m4a;*.webm|mpeg4, webm video "
                              "file|*.mp4;*.mpeg4;*.m4v;*.webm|Any fine|*.*")
            << QStringList{QStringLiteral("wav, mp3, m4a audio file (*.wav *.mp3 *.m4a *.webm)"),
                           QStringLiteral("mpeg4, webm video file (*.mp4 *.mpeg4 *.m4v *.webm)"),
                           QStringLiteral("Any fine (*)")};
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("label without patterns dropped")
            << QStringLiteral("Text|*.txt|Lonely") << QStringList{QStringLiteral("Text (*.txt)")};
        // Blanks around a pattern are removed, and the empty piece after the last ';' is dropped.
        QTest::newRow("blanks around patterns")
            << QStringLiteral("Text| *.txt ; *.log ;")
            << QStringList{QStringLiteral("Text (*.txt *.log)")};
    }

    void nameFilters() {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        QCOMPARE(filefilter::toNameFilters(filter), expected);
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "test_paths.moc"
