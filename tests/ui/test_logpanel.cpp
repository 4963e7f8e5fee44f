// The log panel under more output than it keeps: the newest lines in order, a first line
// that says so, and Clear starting afresh.
#include "ui/logpanel.h"

#include <QTest>

class TestLogPanel : public QObject {
    Q_OBJECT

private slots:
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
