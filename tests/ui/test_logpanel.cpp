// The log panel under more output than it keeps: the newest lines in order, a first line
// that says so, and Clear starting afresh.
#include "ui/logpanel.h"

#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

class TestLogPanel : public QObject {
    Q_OBJECT

    static QPoint onLine(LogPanel& panel, int blockNumber) {
        const QTextCursor line(panel.document()->findBlockByNumber(blockNumber));
        return panel.cursorRect(line).center() + QPoint(10, 0);
    }

private slots:
    // A link line opens its target on a click; the lines around it are no links, also
    // after the caret was put on the link.
    void aLinkLineIsClickedAlone() {
        LogPanel panel;
        panel.resize(500, 300);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSignalSpy activated(&panel, &LogPanel::linkActivated);
        panel.appendLine(QStringLiteral("before"));
        panel.appendLink(QStringLiteral("Open the transcript"), QStringLiteral("/a/talk-it.srt"));
        QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, onLine(panel, 1));
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().toString(), QStringLiteral("/a/talk-it.srt"));
        panel.appendLine(QStringLiteral("after"));
        panel.flushPending();
        QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, onLine(panel, 2));
        QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, onLine(panel, 0));
        QCOMPARE(activated.size(), 1);
        QCOMPARE(panel.lines(), (QStringList{"before", "Open the transcript", "after"}));
        QCOMPARE(panel.linkTargets(), QStringList{"/a/talk-it.srt"});
        // Gone with the line.
        panel.clearLog();
        QCOMPARE(panel.linkTargets(), QStringList());
    }

    // The keyboard reaches the link: Tab into the panel puts the caret on it, Enter opens
    // it; Enter on another line opens nothing.
    void aLinkLineIsReachedByKeyboard() {
        QWidget window;
        auto* before = new QPushButton(QStringLiteral("Load file"), &window);
        auto* panel = new LogPanel(&window);
        panel->setGeometry(0, 40, 500, 260);
        window.resize(500, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy activated(panel, &LogPanel::linkActivated);
        panel->appendLine(QStringLiteral("before"));
        panel->appendLink(QStringLiteral("Open the transcript"), QStringLiteral("/a/talk-it.srt"));
        panel->appendLine(QStringLiteral("after"));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(panel->hasFocus());
        QCOMPARE(panel->textCursor().block().text(), QStringLiteral("Open the transcript"));
        QTest::keyClick(panel, Qt::Key_Return);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().toString(), QStringLiteral("/a/talk-it.srt"));
        QTest::keyClick(panel, Qt::Key_Down);
        QTest::keyClick(panel, Qt::Key_Return);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(panel->lines(), (QStringList{"before", "Open the transcript", "after"}));
    }

    void keepsTheNewestLines() {
        LogPanel panel;
        const int total = LogPanel::kMaxLines + 10000;
        for (int i = 0; i < total; ++i)
            panel.appendLine(QStringLiteral("line %1").arg(i));
        const QStringList lines = panel.lines();
        QVERIFY(lines.size() <= LogPanel::kMaxLines);
        QVERIFY(lines.size() > LogPanel::kMaxLines / 2);
        QCOMPARE(lines.first(), LogPanel::droppedLinesNote());
        QCOMPARE(lines.last(), QStringLiteral("line %1").arg(total - 1));
        for (int i = 1; i + 1 < lines.size(); ++i)
            QCOMPARE(lines.at(i + 1).mid(5).toInt(), lines.at(i).mid(5).toInt() + 1);

        panel.clearLog();
        panel.appendLine(QStringLiteral("after"));
        QCOMPARE(panel.lines(), QStringList{QStringLiteral("after")});
    }

    // New lines stay in view, also once a long line has brought the horizontal scroll bar,
    // unless the user has scrolled up to read; back at the bottom, the panel follows again.
    void followsTheOutputUnlessScrolledUp() {
        LogPanel panel;
        panel.resize(777, 300);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QScrollBar* bar = panel.verticalScrollBar();
        const auto appendAndShow = [&panel](const QString& line) {
            panel.appendLine(line);
            QTest::qWait(20);
        };
        for (int i = 0; i < 40; ++i)
            panel.appendLine(QStringLiteral("whisper_model_load: line %1").arg(i));
        QTest::qWait(50);
        QCOMPARE(bar->value(), bar->maximum());
        appendAndShow(QStringLiteral("system_info: n_threads = 4 / 15 | ") +
                      QStringLiteral("AVX = 1 | ").repeated(20));
        for (int i = 0; i < 10; ++i)
            appendAndShow(QStringLiteral("[00:00:0%1.000 --> 00:00:05.000]  text").arg(i));
        QVERIFY(panel.horizontalScrollBar()->isVisible());
        QCOMPARE(bar->value(), bar->maximum());

        bar->setValue(3);
        for (int i = 0; i < 5; ++i)
            appendAndShow(QStringLiteral("while reading %1").arg(i));
        QCOMPARE(bar->value(), 3);

        bar->setValue(bar->maximum());
        appendAndShow(QStringLiteral("Your file has been transcribed"));
        QCOMPARE(bar->value(), bar->maximum());
    }

    void fewLinesAreAllKept() {
        LogPanel panel;
        panel.appendLine(QStringLiteral("a"));
        panel.appendLine(QString());
        panel.appendLine(QStringLiteral("b\nc"));
        QCOMPARE(panel.lines(), (QStringList{"a", "", "b", "c"}));
    }
};

QTEST_MAIN(TestLogPanel)
#include "test_logpanel.moc"
