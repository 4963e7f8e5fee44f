// Quitting the first-start window, also after a failed download, ends the program as a
// models folder without any model always did: the fixed message and exit status 1.
#include "app/runvarundo.h"
#include "app/varundoapplication.h"
#include "core/pipeline/tooldiscovery.h"
#include "modelserver.h"
#include "scopedenv.h"
#include "scripteddialogs.h"
#include "ui/appfolder.h"
#include "ui/firststartwindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

FirstStartWindow* shownFirstStartWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<FirstStartWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

class TestFirstStartQuit : public QObject {
    Q_OBJECT

private slots:
    void quitAfterAFailedDownload_data() {
        QTest::addColumn<bool>("tryFirst");
        QTest::addColumn<bool>("closeInstead");
        QTest::newRow("Quit at once") << false << false;
        QTest::newRow("closed after a 404") << true << true;
        QTest::newRow("Quit after a 404") << true << false;
    }
    void quitAfterAFailedDownload() {
        QFETCH(bool, tryFirst);
        QFETCH(bool, closeInstead);
        ModelServer server;
        QVERIFY(server.isListening());
        server.addModel(QStringLiteral("ggml-base.bin"));
        ScopedEnv table("VARUNDO_MODEL_CHECKSUMS", server.checksumsFile().toUtf8());
        ScopedEnv source("VARUNDO_MODEL_SOURCE", server.url(QStringLiteral("gone")).toUtf8());
        AppFolder folder;
        folder.addFakeTools();
        QDir().mkpath(folder.path("models"));

        // The user's part, played once the window is up.
        bool downloaded = !tryFirst;
        bool quit = false;
        QString shownMessage;
        QTimer user;
        user.setInterval(20);
        connect(&user, &QTimer::timeout, this, [&] {
            FirstStartWindow* window = shownFirstStartWindow();
            if (!window || quit)
                return;
            if (!downloaded) {
                downloaded = true;
                window->downloadButton()->click();
                return;
            }
            if (window->download().isRunning())
                return;
            quit = true;
            shownMessage = window->messageLabel()->text();
            if (closeInstead)
                window->close();
            else
                window->quitButton()->click();
        });
        user.start();
        ScriptedDialogs dialogs;
        auto* app = qobject_cast<VarundoApplication*>(QCoreApplication::instance());
        const int status = runVarundo(*app, folder.options(), QString(), {}, &dialogs);
        QCOMPARE(status, 1);
        QVERIFY(quit);
        if (tryFirst)
            QVERIFY2(shownMessage.contains(QStringLiteral("HTTP error 404")),
                     qPrintable(shownMessage));
        QCOMPARE(dialogs.messages(), QStringList{discoverymessages::noModelFiles()});
        QVERIFY(!QFileInfo::exists(folder.settingsFile()));
        QVERIFY(QDir(folder.path("models")).isEmpty());
        QVERIFY(!shownFirstStartWindow());
    }
};

int main(int argc, char** argv) {
    VarundoApplication app(argc, argv);
    TestFirstStartQuit test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_firststartquit.moc"
