// The real file dialog: it opens in the folder it is given, not in the last chosen file's, and
// takes a typed name as it is.
#include "platform/widgets/widgetdialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Drives a real modal file dialog from inside the test. openFile does not return until the dialog
// closes, so each test first starts a polling timer, whose callback runs in the dialog's own event
// loop, finds the dialog as the active modal widget, inspects or fills it, and closes it. The test
// body then checks the result of openFile together with what the callback recorded or what was
// left in the FileOpenDialog. The timer must be started before openFile, or nothing would ever
// close the dialog.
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
            // Ticks that come before the dialog is up do nothing, and the timer tries again 10 ms
            // later.
            if (!shown)
                return;
            poll.stop();
            // Folder and selection are copied out while the dialog is still open, since rejecting
            // it lets openFile return.
            shownFolder = shown->directory().absolutePath();
            selected = shown->selectedFiles();
            shown->reject();
        });
        poll.start(10);
        WidgetDialogs dialogs;
        QVERIFY(!dialogs.openFile(dialog));
        // Both sides go through QDir, so the native separators put into initialDirectory cannot
        // cause a mismatch.
        QCOMPARE(shownFolder, QDir(settingsFolder.path()).absolutePath());
        for (const QString& file : selected)
            QVERIFY2(!file.endsWith(QStringLiteral("last.wav")), qPrintable(file));
    }

    // A name typed in the media dialog is taken whatever its extension, one outside the
    // filter's included; the default extension is added only to a name that is no file as typed.
    void typedNamesAreTakenAsTheyAre_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("taken");
        QTest::newRow("in the filter") << "talk.mp3"
                                       << "talk.mp3";
        QTest::newRow("outside the filter") << "talk.ogg"
                                            << "talk.ogg";
        QTest::newRow("no extension, a file as typed") << "notes"
                                                       << "notes";
        // The folder holds song.wav but no song, so .wav is added; notes exists under its bare
        // name and stays notes.
        QTest::newRow("no extension, no such file") << "song"
                                                    << "song.wav";
    }
    void typedNamesAreTakenAsTheyAre() {
        QFETCH(QString, typed);
        QFETCH(QString, taken);
        QTemporaryDir folder;
        for (const char* name : {"talk.mp3", "talk.ogg", "notes", "song.wav"}) {
            QFile file(folder.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        FileOpenDialog dialog;
        dialog.filter = QStringLiteral("wav, mp3, m4a audio file|*.wav;*.mp3;*.m4a;*.webm|mpeg4, "
                                       "webm video file|*.mp4;*.mpeg4;*.m4v;*.webm|Any fine|*.*");
        dialog.defaultExtension = QStringLiteral(".wav");
        dialog.multipleSelection = true;
        dialog.initialDirectory = QDir::toNativeSeparators(folder.path());
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!shown)
                return;
            poll.stop();
            auto* edit = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // Without this field no name can be typed, so rejecting makes openFile return false
            // and the test fails instead of hanging.
            if (!edit) {
                shown->reject();
                return;
            }
            edit->setText(typed);
            // Queued so that accept runs after this callback returns: a message box it opens would
            // otherwise block here before the closing timer below is set.
            QMetaObject::invokeMethod(shown, "accept", Qt::QueuedConnection);
            // A refusal of the name shows a message box over the dialog: close both.
            QTimer::singleShot(2000, shown, [shown] {
                if (QWidget* box = QApplication::activeModalWidget(); box && box != shown)
                    box->close();
                shown->reject();
            });
        });
        poll.start(10);
        WidgetDialogs dialogs;
        QVERIFY2(dialogs.openFile(dialog), qPrintable(typed));
        QCOMPARE(dialog.fileNames, QStringList{QDir::toNativeSeparators(folder.filePath(taken))});
    }
};

QTEST_MAIN(TestWidgetDialogs)
#include "test_widgetdialogs.moc"
