// The real file dialog: it opens in the folder it is given, not in the last chosen file's.
#include "platform/widgets/widgetdialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestWidgetDialogs : public QObject {
    Q_OBJECT

private slots:
    void opensInTheInitialFolder() {
        QTemporaryDir settingsFolder;
        QTemporaryDir lastFolder;
        FileOpenDialog dialog;
        dialog.filter = QStringLiteral("wav files|*.wav|Any file|*.*");
        dialog.initialDirectory = QDir::toNativeSeparators(settingsFolder.path());
        dialog.fileName = QDir::toNativeSeparators(lastFolder.filePath(QStringLiteral("last.wav")));
        QString shownFolder;
        QStringList selected;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!shown)
                return;
            poll.stop();
            shownFolder = shown->directory().absolutePath();
            selected = shown->selectedFiles();
            shown->reject();
        });
        poll.start(10);
        WidgetDialogs dialogs;
        QVERIFY(!dialogs.openFile(dialog));
        QCOMPARE(shownFolder, QDir(settingsFolder.path()).absolutePath());
        for (const QString& file : selected)
            QVERIFY2(!file.endsWith(QStringLiteral("last.wav")), qPrintable(file));
    }
};

QTEST_MAIN(TestWidgetDialogs)
#include "test_widgetdialogs.moc"
