/*
 * Table-driven Qt tests that pin down how one text is cut into a list of arguments, and how a
 * program and its arguments are joined into one text. Qt Test runs each test slot once per row of
 * the slot with the same name plus _data, and QFETCH picks the row's values by column name, so a
 * renamed or retyped column must change in both slots. The two functions are not inverses: an
 * argument joined without quotes can come apart when it is split again.
 */
#include "platform/commandline.h"

#include <QtTest>

class TestCommandLine final : public QObject {
    Q_OBJECT

private slots:
    // A row streams its values in the order the columns were added and with their types: first the
    // text, then the list expected from it.
    void splitArguments_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        // The leading blank yields no empty item, and inside quotes blanks and commas are plain
        // text. Backslashes are not escapes, so the path comes out with the same single ones.
        QTest::newRow("converter, windows paths with blanks and commas")
            << QStringLiteral(" -i \"D:\\My Recordings\\talk, part 1.mp3\" -ar 16000 -ac 2 "
                              "\"C:\\Temp\\whsp00000.tmp.out.wav\"")
            << QStringList{QStringLiteral("-i"),
                           QStringLiteral("D:\\My Recordings\\talk, part 1.mp3"),
                           QStringLiteral("-ar"),
                           QStringLiteral("16000"),
                           QStringLiteral("-ac"),
                           QStringLiteral("2"),
                           QStringLiteral("C:\\Temp\\whsp00000.tmp.out.wav")};
        QTest::newRow("converter, non-ascii posix paths")
            << QStringLiteral(" -i \"/home/me/Città vecchia/è,ok.m4a\" -ar 16000 -ac 2 "
                              "\"/tmp/whsp00003.tmp.out.wav\"")
            << QStringList{QStringLiteral("-i"),
                           QStringLiteral("/home/me/Città vecchia/è,ok.m4a"),
                           QStringLiteral("-ar"),
                           QStringLiteral("16000"),
                           QStringLiteral("-ac"),
                           QStringLiteral("2"),
                           QStringLiteral("/tmp/whsp00003.tmp.out.wav")};
        // The two blanks after --no-fallback count as one separator; an empty item there would
        // shift every option behind it.
        QTest::newRow("whisper with extra option")
            << QStringLiteral(" --no-fallback  --language it --model \"C:\\app\\models\\my "
                              "model.bin\" --output-file \"C:\\Temp\\whsp00001.tmp\" -tr -osrt "
                              "-otxt \"C:\\Temp\\whsp00000.tmp.out.wav\"")
            << QStringList{QStringLiteral("--no-fallback"),
                           QStringLiteral("--language"),
                           QStringLiteral("it"),
                           QStringLiteral("--model"),
                           QStringLiteral("C:\\app\\models\\my model.bin"),
                           QStringLiteral("--output-file"),
                           QStringLiteral("C:\\Temp\\whsp00001.tmp"),
                           QStringLiteral("-tr"),
                           QStringLiteral("-osrt"),
                           QStringLiteral("-otxt"),
                           QStringLiteral("C:\\Temp\\whsp00000.tmp.out.wav")};
        // A pair of quotes with nothing between them still makes an item, so the option before it
        // keeps its value. QString compares null and empty as equal, so either passes.
        QTest::newRow("empty quoted path") << QStringLiteral(" --model \"\" -otxt \"\"")
                                           << QStringList{QStringLiteral("--model"), QString(),
                                                          QStringLiteral("-otxt"), QString()};
        QTest::newRow("empty text") << QString() << QStringList();
        QTest::newRow("only blanks") << QStringLiteral(" \t\r\n ") << QStringList();
        // A comma promises another item even when the text ends after it, unlike a trailing blank.
        QTest::newRow("trailing comma adds an empty item")
            << QStringLiteral("a,") << QStringList{QStringLiteral("a"), QString()};
        QTest::newRow("trailing comma and blank")
            << QStringLiteral("a , ") << QStringList{QStringLiteral("a"), QString()};
        QTest::newRow("leading comma is an item")
            << QStringLiteral(",a") << QStringList{QString(), QStringLiteral("a")};
        QTest::newRow("two commas")
            << QStringLiteral("a,,b")
            << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
        // A comma takes the blanks on both sides into one separator, so this gives three items and
        // no empty ones.
        QTest::newRow("comma and blanks separate once")
            << QStringLiteral("a , b,c")
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        // The literal is broken after \x01 because a hex escape swallows every hex digit that
        // follows: \x01d would be the single character 0x1d.
        QTest::newRow("control characters separate")
            << QStringLiteral("a\tb\nc\x01"
                              "d")
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                           QStringLiteral("d")};
        // Of the three quotes after hi, the first two stand for one literal quote and the third
        // closes the item.
        QTest::newRow("doubled quotes")
            << QStringLiteral("\"say \"\"hi\"\"\" x")
            << QStringList{QStringLiteral("say \"hi\""), QStringLiteral("x")};
        QTest::newRow("text right after closing quote is the next item")
            << QStringLiteral("\"a b\"c")
            << QStringList{QStringLiteral("a b"), QStringLiteral("c")};
        // A quote opens a quoted item only at the item's start, so the blank after b still
        // separates.
        QTest::newRow("quote inside a plain item stays")
            << QStringLiteral("a\"b c") << QStringList{QStringLiteral("a\"b"), QStringLiteral("c")};
        QTest::newRow("unterminated quote runs to the end")
            << QStringLiteral("x \"a b") << QStringList{QStringLiteral("x"), QStringLiteral("a b")};
    }

    void splitArguments() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const QStringList actual = commandline::splitArguments(text);
        QCOMPARE(actual, expected);
    }

    void composeCommandLine_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("converter")
            << QStringLiteral("C:\\Tools\\ffmpeg.exe")
            << QStringList{QStringLiteral("-i"),
                           QStringLiteral("D:\\My Recordings\\talk.mp3"),
                           QStringLiteral("-ar"),
                           QStringLiteral("16000"),
                           QStringLiteral("-ac"),
                           QStringLiteral("2"),
                           QStringLiteral("C:\\Temp\\whsp00000.tmp.out.wav")}
            << QStringLiteral("C:\\Tools\\ffmpeg.exe -i \"D:\\My Recordings\\talk.mp3\" -ar 16000 "
                              "-ac 2 C:\\Temp\\whsp00000.tmp.out.wav");
        QTest::newRow("program with blank")
            << QStringLiteral("C:\\Program Files\\w\\whisper.exe")
            << QStringList{QStringLiteral("-otxt")}
            << QStringLiteral("\"C:\\Program Files\\w\\whisper.exe\" -otxt");
        // An argument that holds a quote is neither wrapped nor escaped, even with a blank in it,
        // and a comma alone calls for no quotes.
        QTest::newRow("blank and quote left alone")
            << QStringLiteral("p")
            << QStringList{QStringLiteral("say \"hi\""), QStringLiteral("a,b")}
            << QStringLiteral("p say \"hi\" a,b");
        // The empty argument leaves only its separators, hence two blanks in a row.
        QTest::newRow("empty argument")
            << QStringLiteral("p") << QStringList{QString(), QStringLiteral("x")}
            << QStringLiteral("p  x");
        QTest::newRow("tab is not a blank")
            << QStringLiteral("p") << QStringList{QStringLiteral("a\tb")}
            << QStringLiteral("p a\tb");
    }

    void composeCommandLine() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(commandline::composeCommandLine(program, arguments), expected);
    }
};

// No window system is needed, so the test runs on machines without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
