// On a small screen (1,280 by 800 pixels at a scale factor of 1.5, so 853 by 533 for the
// windows) every window opens inside the screen, its title bar on it, over the main window.
#include "ui/formabout.h"
#include "ui/modelmanagerwindow.h"
#include "ui/viewer/transcriptviewer.h"
#include "ui/viewer/transcriptviewers.h"
#include "windowfixture.h"

#include <QScreen>
#include <QTest>

class TestSmallScreen : public QObject, protected WindowFixture {
    Q_OBJECT

    static QByteArray describe(const QWidget* window) {
        const QRect frame = window->frameGeometry();
        return window->objectName().toUtf8() + ' ' + QByteArray::number(frame.x()) + ',' +
               QByteArray::number(frame.y()) + ' ' + QByteArray::number(frame.width()) + 'x' +
               QByteArray::number(frame.height());
    }

private slots:
    void init() {
        setUp();
        QVERIFY(start(QByteArray(), true));
    }
    void cleanup() { tearDown(); }

    void windowsOpenInsideTheScreen() {
        const QRect screen = form()->screen()->availableGeometry();
        QCOMPARE(screen.size(), QSize(853, 533));
        QVERIFY2(screen.contains(form()->frameGeometry()), describe(form()));
        QVERIFY(form()->height() >= 526);

        const QString transcript = m_folder->path(QStringLiteral("talk-en.srt"));
        AppFolder::writeFile(transcript, "1\n00:00:00,000 --> 00:00:02,000\n One.\n\n");
        TranscriptViewer* viewer = form()->transcriptViewers()->open(transcript);
        QVERIFY(viewer && QTest::qWaitForWindowExposed(viewer));
        QVERIFY2(screen.contains(viewer->frameGeometry()), describe(viewer));

        form()->ButtonModels->click();
        auto* models = form()->findChild<ModelManagerWindow*>();
        QVERIFY(models && QTest::qWaitForWindowExposed(models));
        QVERIFY2(screen.contains(models->frameGeometry()), describe(models));
        // Centred on the main window, not in a corner of the screen.
        QVERIFY((models->frameGeometry().center() - form()->frameGeometry().center())
                    .manhattanLength() < 8);

        form()->ButtonAbout->click();
        QVERIFY(QTest::qWaitForWindowExposed(m_windows->about.get()));
        QVERIFY2(screen.contains(m_windows->about->frameGeometry()),
                 describe(m_windows->about.get()));
        viewer->close();
    }
};

QTEST_MAIN(TestSmallScreen)
#include "test_smallscreen.moc"
