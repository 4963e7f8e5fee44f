// The settings store against its file rules, byte for byte.
#include "core/settings/inistore.h"
#include "smalltmpfs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

struct Op {
    enum Kind { Write, WriteFlag, Stage, Save };
    Kind kind;
    QString key;
    QString value;
    bool result;
};
using Ops = QList<Op>;
using FileBytes = std::optional<QByteArray>;

QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

Op write(const char* key, const QString& value, bool result = true) {
    return {Op::Write, s(key), value, result};
}

Op write(const char* key, const char* value, bool result = true) {
    return write(key, s(value), result);
}

Op flag(const char* key, bool value) {
    return {Op::WriteFlag, s(key), value ? s("1") : s("0"), true};
}

Op stage(const char* name, const char* value) {
    return {Op::Stage, s(name), s(value), true};
}

Op save(bool result = true) {
    return {Op::Save, {}, {}, result};
}

bool run(IniStore& store, const Op& op) {
    switch (op.kind) {
    case Op::Write:
        return store.writeString(op.key, op.value);
    case Op::WriteFlag:
        return store.writeBoolean(op.key, op.value == s("1"));
    case Op::Stage:
        store.setStoredValue(op.key, op.value);
        return true;
    case Op::Save:
        return store.save();
    }
    return false;
}

const FileBytes noFile = std::nullopt;

// A file as another editor leaves it: LF line ends, a BOM, comments, other sections, blanks
// around "=", quotes, a duplicate key and a section header in another case.
const QByteArray editorFile = QByteArrayLiteral("\xEF\xBB\xBF; written by another editor\n"
                                                "[General]\n"
                                                "language=German\n"
                                                "only elsewhere=1\n"
                                                "\n"
                                                "# my choices\n"
                                                "[User Settings]\n"
                                                "  Language = \"English\"  \n"
                                                "model type='x'\n"
                                                "custom model file=\n"
                                                "txt output=true\n"
                                                "srt output=0\n"
                                                "vtt output=2\n"
                                                "spaced flag= 1 \n"
                                                "quoted flag=\" 1 \"\n"
                                                "negative flag=-3\n"
                                                "minus zero=-0\n"
                                                "plus one=+1\n"
                                                "zeros=000\n"
                                                "hex flag=0x1\n"
                                                "huge flag=18446744073709551616\n"
                                                "fraction=1.5\n"
                                                "sign only=-\n"
                                                "LANGUAGE=French\n"
                                                "lone quote=\"\n"
                                                "mismatched=\"x'\n"
                                                "empty quotes=\"\"\n"
                                                "inner quotes=a \"b\" c\n"
                                                "equals=D:\\models\\a=b\n"
                                                "semicolon=a ; b\n"
                                                "  ; commented=1\n"
                                                "#hashed=1\n"
                                                "not utf8=caf\xE9\n"
                                                "\ttabbed\t=\tvalue\t\n"
                                                "\n"
                                                "; the rest is not ours\n"
                                                "[Other]\n"
                                                "other key=1\n"
                                                "tail=no line break");

bool putFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

FileBytes fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Shows the bytes when they differ.
void compareFile(const FileBytes& actual, const FileBytes& expected) {
    QCOMPARE(actual.has_value(), expected.has_value());
    if (expected)
        QCOMPARE(*actual, *expected);
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

Q_DECLARE_METATYPE(Ops)
Q_DECLARE_METATYPE(FileBytes)

class TestIniStore final : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folder = m_dir->filePath(s("Local/Varundo"));
        m_path = m_folder + s("/Varundo.conf");
        m_store = std::make_unique<IniStore>();
        m_store->setIniFileName(m_path);
    }

    void writes_data() {
        QTest::addColumn<FileBytes>("before");
        QTest::addColumn<Ops>("ops");
        QTest::addColumn<FileBytes>("after");

        QTest::newRow("new file: section, CR LF, final line break, no BOM")
            << noFile << Ops{write("language", "Italian")}
            << FileBytes("[user settings]\r\nlanguage=Italian\r\n");
        QTest::newRow("empty file") << FileBytes("") << Ops{write("language", "Italian")}
                                    << FileBytes("[user settings]\r\nlanguage=Italian\r\n");
        QTest::newRow("rewrite in place, new keys last")
            << FileBytes("[user settings]\r\na=1\r\nb=2\r\nc=3\r\n")
            << Ops{write("b", "9"), write("d", "4"), write("a", "")}
            << FileBytes("[user settings]\r\na=\r\nb=9\r\nc=3\r\nd=4\r\n");
        QTest::newRow("same value again changes nothing")
            << FileBytes("[user settings]\nlanguage=Italian\n") << Ops{write("language", "Italian")}
            << FileBytes("[user settings]\nlanguage=Italian\n");
        QTest::newRow("flags as 1 and 0")
            << noFile << Ops{flag("srt output", true), flag("txt output", false)}
            << FileBytes("[user settings]\r\nsrt output=1\r\ntxt output=0\r\n");

        QTest::newRow("another editor's file")
            << FileBytes("; written by hand\n"
                         "[General]\n"
                         "language=German\n"
                         "\n"
                         "# my choices\n"
                         "[User Settings]\n"
                         "  Language = \"English\"  \n"
                         "model type='Small'\n"
                         "\n"
                         "; formats\n"
                         "[Other]\n"
                         "x = 1\n")
            << Ops{write("language", "Italian"), flag("txt output", false)}
            << FileBytes("; written by hand\n"
                         "[General]\n"
                         "language=German\n"
                         "\n"
                         "# my choices\n"
                         "[User Settings]\n"
                         "Language=Italian\n"
                         "model type='Small'\n"
                         "txt output=0\r\n"
                         "\n"
                         "; formats\n"
                         "[Other]\n"
                         "x = 1\n");
        QTest::newRow("comments and blank lines inside the section")
            << FileBytes("[user settings]\r\n; a\r\nlanguage=English\r\n\r\n# b\r\nmodel "
                         "type=Base\r\n; c\r\n")
            << Ops{write("language", "Italian"), write("txt output", "1")}
            << FileBytes("[user settings]\r\n; a\r\nlanguage=Italian\r\n\r\n# b\r\nmodel "
                         "type=Base\r\ntxt output=1\r\n; c\r\n");
        QTest::newRow("header with blanks and a comment")
            << FileBytes("[ User Settings ] ; mine\r\nlanguage=English\r\n")
            << Ops{write("language", "Italian")}
            << FileBytes("[ User Settings ] ; mine\r\nlanguage=Italian\r\n");
        QTest::newRow("empty section ahead of another")
            << FileBytes("[USER SETTINGS]\r\n\r\n[other]\r\nx=1\r\n")
            << Ops{write("language", "Italian")}
            << FileBytes("[USER SETTINGS]\r\nlanguage=Italian\r\n\r\n[other]\r\nx=1\r\n");
        QTest::newRow("same key outside the section")
            << FileBytes("language=English\r\n[other]\r\nlanguage=French\r\n")
            << Ops{write("language", "Italian")}
            << FileBytes("language=English\r\n[other]\r\nlanguage=French\r\n"
                         "[user settings]\r\nlanguage=Italian\r\n");
        QTest::newRow("duplicate keys: the first is rewritten")
            << FileBytes("[user settings]\r\nlanguage=English\r\nLANGUAGE=French\r\n")
            << Ops{write("Language", "Italian")}
            << FileBytes("[user settings]\r\nlanguage=Italian\r\nLANGUAGE=French\r\n");
        QTest::newRow("duplicate sections: the first is used")
            << FileBytes("[user settings]\r\na=1\r\n[x]\r\n[User Settings]\r\nb=2\r\n")
            << Ops{write("b", "3")}
            << FileBytes("[user settings]\r\na=1\r\nb=3\r\n[x]\r\n[User Settings]\r\nb=2\r\n");

        QTest::newRow("line ends of each line kept")
            << FileBytes("[user settings]\nlanguage=English\r\nmodel type=Base\n")
            << Ops{write("model type", "Small"), write("language", "Italian")}
            << FileBytes("[user settings]\nlanguage=Italian\r\nmodel type=Small\n");
        QTest::newRow("CR-only line ends")
            << FileBytes("[user settings]\rlanguage=English\r[other]\rx=1\r")
            << Ops{write("language", "Italian"), write("model type", "Base")}
            << FileBytes("[user settings]\rlanguage=Italian\rmodel type=Base\r\n[other]\rx=1\r");
        QTest::newRow("no final line break, section last")
            << FileBytes("[user settings]\r\nlanguage=English") << Ops{write("model type", "Base")}
            << FileBytes("[user settings]\r\nlanguage=English\r\nmodel type=Base\r\n");
        QTest::newRow("no final line break, other section last")
            << FileBytes("[other]\nx=1") << Ops{write("language", "Italian")}
            << FileBytes("[other]\nx=1\r\n[user settings]\r\nlanguage=Italian\r\n");
        QTest::newRow("no final line break on the rewritten line")
            << FileBytes("[user settings]\nlanguage=English") << Ops{write("language", "Italian")}
            << FileBytes("[user settings]\nlanguage=Italian\r\n");
        QTest::newRow("BOM kept")
            << FileBytes("\xEF\xBB\xBF[user settings]\r\nlanguage=English\r\n")
            << Ops{write("language", "Italian"), write("model type", "Base")}
            << FileBytes("\xEF\xBB\xBF[user settings]\r\nlanguage=Italian\r\nmodel type=Base\r\n");
        QTest::newRow("BOM only") << FileBytes("\xEF\xBB\xBF") << Ops{write("language", "Italian")}
                                  << FileBytes(
                                         "\xEF\xBB\xBF[user settings]\r\nlanguage=Italian\r\n");

        QTest::newRow("bytes that are not UTF-8 survive")
            << FileBytes(QByteArrayLiteral("\xFF\xFE binary \x00\x01\n"
                                           "[user settings]\r\n"
                                           "language=Fran\xE7"
                                           "ais\r\n"
                                           "; caf\xE9\r\n"
                                           "[\xE9t\xE9]\r\n"
                                           "k=\xE9\r\n"))
            << Ops{write("model type", "Base"), write("language", QStringLiteral("Français"))}
            << FileBytes(QByteArrayLiteral("\xFF\xFE binary \x00\x01\n"
                                           "[user settings]\r\n"
                                           "language=Fran\xC3\xA7"
                                           "ais\r\n"
                                           "model type=Base\r\n"
                                           "; caf\xE9\r\n"
                                           "[\xE9t\xE9]\r\n"
                                           "k=\xE9\r\n"));
        QTest::newRow("binary file")
            << FileBytes(QByteArrayLiteral("\x00\x01\x02\xFF\x00"))
            << Ops{write("language", "Italian")}
            << FileBytes(QByteArrayLiteral("\x00\x01\x02\xFF\x00\r\n"
                                           "[user settings]\r\nlanguage=Italian\r\n"));

        QTest::newRow("values that need quotes to read back")
            << noFile
            << Ops{write("padded", " a "), write("single", "'x'"), write("double", "\"y\""),
                   write("inner", "a \"b\" c"), write("lone", "\"")}
            << FileBytes("[user settings]\r\npadded=\" a \"\r\nsingle=\"'x'\"\r\n"
                         "double=\"\"y\"\"\r\ninner=a \"b\" c\r\nlone=\"\r\n");
        QTest::newRow("line breaks in a value are refused")
            << FileBytes("[user settings]\nlanguage=English\n")
            << Ops{write("language", "a\nb", false), write("language", "a\rb", false)}
            << FileBytes("[user settings]\nlanguage=English\n");
        QTest::newRow("keys that could not be read back are refused")
            << noFile
            << Ops{write("", "1", false),    write("a=b", "1", false), write(" a", "1", false),
                   write("a ", "1", false),  write("; a", "1", false), write("#a", "1", false),
                   write("[a]", "1", false), write("a\nb", "1", false)}
            << noFile;

        QTest::newRow("staging writes nothing") << noFile << Ops{stage("a", "1")} << noFile;
        QTest::newRow("save of nothing") << noFile << Ops{save()} << noFile;
        QTest::newRow("save: first-staged order, restaged keeps its place, list kept")
            << noFile << Ops{stage("media file directory", "D:\\a"),
                             stage("custom model directory", "D:\\models"),
                             stage("media file directory", "D:\\b"),
                             save(),
                             write("language", "Italian"),
                             save()}
            << FileBytes("[user settings]\r\nmedia file directory=D:\\b\r\n"
                         "custom model directory=D:\\models\r\nlanguage=Italian\r\n");
        QTest::newRow("save skips only the value it cannot store")
            << noFile
            << Ops{stage("first", "1"), stage("bad", "a\nb"), stage("later", "2"), save(false)}
            << FileBytes("[user settings]\r\nfirst=1\r\nlater=2\r\n");
    }

    void writes() {
        QFETCH(FileBytes, before);
        QFETCH(Ops, ops);
        QFETCH(FileBytes, after);

        if (before)
            QVERIFY(putFile(m_path, *before));
        for (int i = 0; i < ops.size(); ++i)
            QVERIFY2(run(*m_store, ops.at(i)) == ops.at(i).result,
                     qPrintable(s("operation %1").arg(i)));
        compareFile(fileBytes(m_path), after);
        // Nothing is left beside the file, not even by a refused write.
        const QStringList expected = after ? QStringList{s("Varundo.conf")} : QStringList();
        QCOMPARE(entriesOf(m_folder), expected);
    }

    void reads_data() {
        QTest::addColumn<FileBytes>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("expected");

        const FileBytes editor = editorFile;
        QTest::newRow("quoted, blanks, key and section case")
            << editor << s("language") << s("Italian") << s("English");
        QTest::newRow("key asked in another case")
            << editor << s("LANGUAGE") << s("Italian") << s("English");
        QTest::newRow("single quotes") << editor << s("model type") << s("Base") << s("x");
        QTest::newRow("empty value is not the default")
            << editor << s("custom model file") << s("default") << QString();
        QTest::newRow("absent key") << editor << s("absent") << s("default") << s("default");
        QTest::newRow("key of another section only")
            << editor << s("only elsewhere") << s("default") << s("default");
        QTest::newRow("key of a later section") << editor << s("other key") << s("d") << s("d");
        QTest::newRow("a lone quote stays") << editor << s("lone quote") << s("d") << s("\"");
        QTest::newRow("mismatched quotes stay") << editor << s("mismatched") << s("d") << s("\"x'");
        QTest::newRow("empty quotes") << editor << s("empty quotes") << s("d") << QString();
        QTest::newRow("inner quotes stay")
            << editor << s("inner quotes") << s("d") << s("a \"b\" c");
        QTest::newRow("value holding =") << editor << s("equals") << s("d") << s("D:\\models\\a=b");
        QTest::newRow("no comments after a value")
            << editor << s("semicolon") << s("d") << s("a ; b");
        QTest::newRow("comment line ;") << editor << s("; commented") << s("d") << s("d");
        QTest::newRow("comment line #") << editor << s("#hashed") << s("d") << s("d");
        QTest::newRow("value not UTF-8") << editor << s("not utf8") << s("d") << s("d");
        QTest::newRow("tabs around key and value") << editor << s("tabbed") << s("d") << s("value");

        QTest::newRow("no file") << noFile << s("language") << s("Italian") << s("Italian");
        QTest::newRow("empty file") << FileBytes("") << s("language") << s("d") << s("d");
        QTest::newRow("UTF-8 value") << FileBytes("[user settings]\r\nlanguage=Fran\xC3\xA7"
                                                  "ais\r\n")
                                     << s("language") << s("d") << QStringLiteral("Français");
        QTest::newRow("BOM before the header")
            << FileBytes("\xEF\xBB\xBF[user settings]\r\nlanguage=English\r\n") << s("language")
            << s("d") << s("English");
        QTest::newRow("CR-only, no final line break")
            << FileBytes("[user settings]\rlanguage=English") << s("language") << s("d")
            << s("English");
        QTest::newRow("header without ]") << FileBytes("[user settings\r\nlanguage=English\r\n")
                                          << s("language") << s("d") << s("d");
        QTest::newRow("binary file")
            << FileBytes(QByteArrayLiteral("\x00\xFF\xFE\x01language=English\x00")) << s("language")
            << s("d") << s("d");
        QTest::newRow("other lines not UTF-8")
            << FileBytes("\xFF\xFE\n[user settings]\nlanguage=English\n\xC0\xAF\n") << s("language")
            << s("d") << s("English");
    }

    void reads() {
        QFETCH(FileBytes, file);
        QFETCH(QString, key);
        QFETCH(QString, defaultValue);
        QFETCH(QString, expected);

        if (file)
            QVERIFY(putFile(m_path, *file));
        const QString value = m_store->readString(key, defaultValue);
        QCOMPARE(value, expected);
        QCOMPARE(value.isNull(), false);
        compareFile(fileBytes(m_path), file);
    }

    void flags_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("expected");

        // 1 and 0 in any spelling, true and false, yes and no; anything else is the default.
        QTest::newRow("true") << s("txt output") << true << true;
        QTest::newRow("true, default false") << s("txt output") << false << true;
        QTest::newRow("0") << s("srt output") << true << false;
        QTest::newRow("2 is neither") << s("vtt output") << false << false;
        QTest::newRow("2 is neither, default true") << s("vtt output") << true << true;
        QTest::newRow(" 1 ") << s("spaced flag") << false << true;
        QTest::newRow("\" 1 \"") << s("quoted flag") << false << true;
        QTest::newRow("-3 is neither") << s("negative flag") << false << false;
        QTest::newRow("-0") << s("minus zero") << true << false;
        QTest::newRow("+1") << s("plus one") << false << true;
        QTest::newRow("000") << s("zeros") << true << false;
        QTest::newRow("beyond 64 bits") << s("huge flag") << false << false;
        QTest::newRow("hex") << s("hex flag") << false << false;
        QTest::newRow("fraction") << s("fraction") << false << false;
        QTest::newRow("sign only") << s("sign only") << true << true;
        QTest::newRow("empty, default true") << s("custom model file") << true << true;
        QTest::newRow("empty, default false") << s("custom model file") << false << false;
        QTest::newRow("absent, default true") << s("absent") << true << true;
        QTest::newRow("absent, default false") << s("absent") << false << false;
    }

    void flags() {
        QFETCH(QString, key);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);

        QVERIFY(putFile(m_path, editorFile));
        QCOMPARE(m_store->readBoolean(key, defaultValue), expected);
    }

    void flagWords_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expected"); // 1, 0, or -1 for neither
        QTest::newRow("yes") << "yes" << 1;
        QTest::newRow("YES") << "YES" << 1;
        QTest::newRow("True") << "True" << 1;
        QTest::newRow("no") << " no " << 0;
        QTest::newRow("FALSE") << "FALSE" << 0;
        QTest::newRow("01") << "01" << 1;
        QTest::newRow("10") << "10" << -1;
        QTest::newRow("-1") << "-1" << -1;
        QTest::newRow("on") << "on" << -1;
        QTest::newRow("y") << "y" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void flagWords() {
        QFETCH(QString, value);
        QFETCH(int, expected);
        const std::optional<bool> flag = IniStore::flagValue(value);
        QCOMPARE(flag ? int(*flag) : -1, expected);
        // Every flag key reads it the same way, whatever its default.
        QVERIFY(putFile(m_path, "[user settings]\njson output=" + value.toUtf8() + "\n"));
        for (const bool defaultValue : {false, true})
            QCOMPARE(m_store->readBoolean(s("json output"), defaultValue),
                     expected < 0 ? defaultValue : expected == 1);
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("value");
        const QStringList values = {
            QString(), s(" a "), s("\tb"),  s("'x'"),           s("\"y\""),
            s("\""),   s("'"),   s("\"x'"), s("a=b"),           s("; c"),
            s("# d"),  s("[e]"), s("C:\\"), s("D:\\My Models"), QStringLiteral("Größe ✓")};
        for (const QString& value : values)
            QTest::newRow(qPrintable(s("[%1]").arg(value))) << value;
    }

    void roundTrip() {
        QFETCH(QString, value);
        QVERIFY(m_store->writeString(s("key"), value));
        QVERIFY(m_store->writeString(s("next"), s("1")));
        QCOMPARE(m_store->readString(s("key"), s("default")), value);
        QCOMPARE(m_store->readString(s("next"), s("default")), s("1"));
    }

    // The calls the close handler makes after a first run in which a media file was loaded
    // and then a custom model chosen, with TXT unchecked.
    void closeHandlerOnFirstRun() {
        m_store->setStoredValue(s("media file directory"), s("D:\\recordings"));
        m_store->setStoredValue(s("custom model directory"), s("D:\\models"));
        QCOMPARE(m_store->storedValue(s("media file directory")), s("D:\\recordings"));

        QVERIFY(m_store->writeString(s("language"), s("Italian")));
        QVERIFY(m_store->writeString(s("model type"), s("Custom...")));
        QVERIFY(m_store->writeString(s("custom model file"), s("D:\\models\\ggml-custom.bin")));
        QVERIFY(m_store->writeBoolean(s("srt output"), true));
        QVERIFY(m_store->writeBoolean(s("vtt output"), true));
        QVERIFY(m_store->writeBoolean(s("txt output"), false));
        QVERIFY(m_store->save());

        const QByteArray expected = "[user settings]\r\n"
                                    "language=Italian\r\n"
                                    "model type=Custom...\r\n"
                                    "custom model file=D:\\models\\ggml-custom.bin\r\n"
                                    "srt output=1\r\n"
                                    "vtt output=1\r\n"
                                    "txt output=0\r\n"
                                    "media file directory=D:\\recordings\r\n"
                                    "custom model directory=D:\\models\r\n";
        compareFile(fileBytes(m_path), FileBytes(expected));

        // The next run reads the same choices back.
        IniStore next;
        next.setIniFileName(m_path);
        QCOMPARE(next.readString(s("model type"), s("Base")), s("Custom..."));
        QCOMPARE(next.readBoolean(s("txt output"), true), false);
        QCOMPARE(next.readBoolean(s("srt output"), false), true);
        QCOMPARE(next.readString(s("custom model directory"), QString()), s("D:\\models"));
        QCOMPARE(next.storedValue(s("custom model directory")), QString());
    }

    void folderCreatedByTheFirstWriteOnly() {
        QCOMPARE(m_store->readString(s("language"), s("Italian")), s("Italian"));
        QCOMPARE(m_store->readBoolean(s("txt output"), true), true);
        m_store->setStoredValue(s("media file directory"), s("D:\\recordings"));
        QCOMPARE(entriesOf(m_dir->path()), QStringList());

        QVERIFY(m_store->writeString(s("language"), s("Italian")));
        QVERIFY(QFileInfo(m_folder).isDir());
        QCOMPARE(entriesOf(m_folder), QStringList{s("Varundo.conf")});
    }

    void writeUnderARegularFileFails() {
        const QString blocker = m_dir->filePath(s("blocker"));
        QVERIFY(putFile(blocker, "keep"));
        m_store->setIniFileName(blocker + s("/Varundo/Varundo.conf"));
        m_store->setStoredValue(s("media file directory"), s("D:\\recordings"));

        QCOMPARE(m_store->writeString(s("language"), s("Italian")), false);
        QCOMPARE(m_store->writeBoolean(s("txt output"), true), false);
        QCOMPARE(m_store->save(), false);
        QCOMPARE(m_store->readString(s("language"), s("Italian")), s("Italian"));
        compareFile(fileBytes(blocker), FileBytes("keep"));
        QCOMPARE(entriesOf(m_dir->path()), QStringList{s("blocker")});
    }

    void withoutFileName() {
        IniStore store;
        QCOMPARE(store.readString(s("language"), s("Italian")), s("Italian"));
        QCOMPARE(store.writeString(s("language"), s("Italian")), false);
    }

    void directoryInPlaceOfTheFile() {
        QVERIFY(QDir().mkpath(m_path));
        QCOMPARE(m_store->readString(s("language"), s("Italian")), s("Italian"));
        QCOMPARE(m_store->writeString(s("language"), s("Italian")), false);
        QVERIFY(QFileInfo(m_path).isDir());
        QCOMPARE(entriesOf(m_path), QStringList());
        QCOMPARE(entriesOf(m_folder), QStringList{s("Varundo.conf")});
    }

    // A full disk in the middle of the write: the process may write only a few kilobytes.
    void fullDiskKeepsTheOldFile() {
#ifdef Q_OS_UNIX
        const QByteArray old = "[user settings]\r\nlanguage=English\r\n";
        QVERIFY(putFile(m_path, old));

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 4096;
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = m_store->writeString(s("custom model file"), QString(20000, u'x'));
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(written, false);
        compareFile(fileBytes(m_path), FileBytes(old));
        QCOMPARE(entriesOf(m_folder), QStringList{s("Varundo.conf")});
        QCOMPARE(m_store->readString(s("language"), s("Italian")), s("English"));
#else
        QSKIP("needs a per-process file size limit");
#endif
    }

    // Several values in one write: all of them or none reach the file, and a value that
    // cannot be stored is skipped alone and named.
    void severalValuesInOneWrite() {
        const QByteArray old =
            "; mine\r\n[user settings]\r\nlanguage=English\r\n[other]\r\nx=1\r\n";
        QVERIFY(putFile(m_path, old));
        m_store->setStoredValue(s("media file directory"), s("/a\nb"));
        m_store->setStoredValue(s("custom model directory"), s("/models"));
        IniStore::Values values = {{s("language"), s("Italian")},
                                   {s("custom model file"), s("/x\ry.bin")},
                                   {s("txt output"), IniStore::flagText(false)}};
        values += m_store->storedValues();
        QStringList skipped;
        QVERIFY(m_store->writeValues(values, &skipped));
        QCOMPARE(skipped, (QStringList{s("custom model file"), s("media file directory")}));
        compareFile(fileBytes(m_path),
                    FileBytes("; mine\r\n[user settings]\r\nlanguage=Italian\r\ntxt output=0\r\n"
                              "custom model directory=/models\r\n[other]\r\nx=1\r\n"));
        QCOMPARE(entriesOf(m_folder), QStringList{s("Varundo.conf")});
    }

    // A disk that fills up while the new file is written, with content small enough to sit
    // in a write buffer: the old file stays whole, with its comments and other sections.
    void fullDiskDuringASmallWrite_data() {
        QTest::addColumn<bool>("tmpfs");
        QTest::newRow("file size limit") << false;
        QTest::newRow("full file system") << true;
    }
    void fullDiskDuringASmallWrite() {
        QFETCH(bool, tmpfs);
        const QByteArray old = "; my notes\r\n[user settings]\r\nlanguage=English\r\n"
                               "[other]\r\nkept=1\r\n";
        const IniStore::Values values = {
            {s("language"), s("Italian")}, {s("model type"), s("Base")}, {s("srt output"), s("1")}};
        if (tmpfs) {
            SmallTmpfs disk(16);
            if (!disk.isMounted())
                QSKIP("mounting a file system needs root on Linux");
            m_store->setIniFileName(disk.path(s("Varundo.conf")));
            QVERIFY(putFile(disk.path(s("Varundo.conf")), old));
            disk.fill();
            QCOMPARE(m_store->writeValues(values), false);
            disk.freeSpace();
            compareFile(fileBytes(disk.path(s("Varundo.conf"))), FileBytes(old));
            QCOMPARE(entriesOf(disk.path()), QStringList{s("Varundo.conf")});
            return;
        }
#ifdef Q_OS_UNIX
        QVERIFY(putFile(m_path, old));
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = old.size() + 8;
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = m_store->writeValues(values);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QCOMPARE(written, false);
        compareFile(fileBytes(m_path), FileBytes(old));
        QCOMPARE(entriesOf(m_folder), QStringList{s("Varundo.conf")});
#else
        QSKIP("needs a per-process file size limit");
#endif
    }

    void fewMegabytesKeptByteForByte() {
        QByteArray head;
        for (int i = 0; head.size() < 3 * 1024 * 1024; ++i)
            head += "; line " + QByteArray::number(i) + " of a long comment\r\n";
        const QByteArray tail = "[other]\r\n" + QByteArray(1024 * 1024, 'z') + "\r\n";
        QVERIFY(putFile(m_path, head + "[user settings]\r\nlanguage=English\r\n" + tail));

        QCOMPARE(m_store->readString(s("language"), s("d")), s("English"));
        QVERIFY(m_store->writeString(s("language"), s("Italian")));
        QVERIFY(m_store->writeString(s("model type"), s("Base")));
        compareFile(
            fileBytes(m_path),
            FileBytes(head + "[user settings]\r\nlanguage=Italian\r\nmodel type=Base\r\n" + tail));
    }

    // Such a file is not read into memory at every operation, nor replaced.
    void hugeFileLeftAlone() {
        const QByteArray start = "[user settings]\r\nlanguage=English\r\n";
        QVERIFY(putFile(m_path, start));
        const qint64 size = qint64(64) * 1024 * 1024;
        QVERIFY(QFile::resize(m_path, size));

        QCOMPARE(m_store->readString(s("language"), s("Italian")), s("Italian"));
        QCOMPARE(m_store->writeString(s("language"), s("French")), false);
        QFile file(m_path);
        QCOMPARE(file.size(), size);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(start.size()), start);
        QCOMPARE(entriesOf(m_folder), QStringList{s("Varundo.conf")});
    }

    void stagedValues() {
        QCOMPARE(m_store->storedValue(s("custom model directory")), QString());
        m_store->setStoredValue(s("custom model directory"), s("D:\\a"));
        m_store->setStoredValue(s("custom model directory"), s("D:\\b"));
        QCOMPARE(m_store->storedValue(s("custom model directory")), s("D:\\b"));
        QCOMPARE(m_store->storedValue(s("media file directory")), QString());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<IniStore> m_store;
    QString m_folder;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestIniStore)
#include "test_inistore.moc"
