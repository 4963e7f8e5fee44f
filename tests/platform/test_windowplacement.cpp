#include "platform/widgets/windowplacement.h"

#include <QtTest>

using windowplacement::Where;

// Where a window's frame goes: on the window it belongs to, beside it when asked, and always
// inside the screen's available area with its title bar on it.
class TestWindowPlacement final : public QObject {
    Q_OBJECT

private slots:
    void placedFrame_data() {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<int>("where");
        QTest::addColumn<QRect>("expected");
        const QRect desktop(0, 0, 1920, 1050);
        const QRect main(560, 200, 800, 670);
        QTest::newRow("centred on the main window")
            << QSize(600, 400) << main << desktop << int(Where::Centred)
            << QRect(660, 335, 600, 400);
        QTest::newRow("no main window: the middle of the screen")
            << QSize(600, 400) << QRect() << desktop << int(Where::Centred)
            << QRect(660, 325, 600, 400);
        QTest::newRow("beside, on the right") << QSize(520, 360) << main << desktop
                                              << int(Where::Beside) << QRect(1368, 200, 520, 360);
        QTest::newRow("beside, no room on the right: on the left")
            << QSize(520, 360) << QRect(1000, 200, 800, 670) << desktop << int(Where::Beside)
            << QRect(472, 200, 520, 360);
        QTest::newRow("beside, no room either side: centred")
            << QSize(520, 360) << QRect(200, 200, 1500, 670) << desktop << int(Where::Beside)
            << QRect(690, 355, 520, 360);
        // 1,280 by 800 at a scale of 1.5, a panel of 27 at the top: the design size of the
        // main window does not fit.
        QTest::newRow("larger than the screen: cut, title bar on it")
            << QSize(799, 673) << QRect() << QRect(0, 27, 853, 506) << int(Where::Centred)
            << QRect(27, 27, 799, 506);
        QTest::newRow("a main window near the edge: kept inside")
            << QSize(900, 640) << QRect(-50, 600, 400, 300) << desktop << int(Where::Centred)
            << QRect(0, 410, 900, 640);
    }
    void placedFrame() {
        QFETCH(QSize, frame);
        QFETCH(QRect, anchor);
        QFETCH(QRect, available);
        QFETCH(int, where);
        QFETCH(QRect, expected);
        QCOMPARE(windowplacement::placedFrame(frame, anchor, available, Where(where)), expected);
    }
};

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "test_windowplacement.moc"
