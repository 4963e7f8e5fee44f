// Start-up in a prepared folder: where the tools are found, the fatal stops, and the state
// of a fresh start.
#include "app/startup.h"
#include "appfolder.h"
#include "core/pipeline/tooldiscovery.h"
#include "scripteddialogs.h"
#include "ui/afterfirstframe.h"
#include "ui/formabout.h"
#include "ui/logpanel.h"
#include "ui/statuspanels.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

using Setup = std::function<void(AppFolder&)>;
Q_DECLARE_METATYPE(Setup)

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    // Start-up work put off until the first frame (the graphics-device probe) waits for a
    // window to be painted, and then runs once.
    void workWaitsForTheFirstFrame() {
        int runs = 0;
        runAfterFirstFrame([&runs] { ++runs; });
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
        QWidget window;
        window.resize(200, 100);
        window.show();
        QTRY_COMPARE(runs, 1);
        window.repaint();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    void discovery_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("workingSubfolder");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("whisper"); // expected, relative to the app folder
        QTest::addColumn<QString>("ffmpeg");

        QTest::newRow("both tools in the folder") << Setup([](AppFolder& f) {
            f.addFakeTools(QString());
            f.addModel("ggml-base.bin");
        }) << ""
                                                  << ""
                                                  << "whisper"
                                                  << "ffmpeg";
        QTest::newRow("whisper in bin, ffmpeg in the folder") << Setup([](AppFolder& f) {
            f.addTool("whisper", "bin", FAKE_WHISPER_PATH);
            f.addTool("ffmpeg", "", FAKE_FFMPEG_PATH);
            f.addModel("ggml-base.bin");
        }) << ""
                                                              << ""
                                                              << "bin/whisper"
                                                              << "ffmpeg";
        QTest::newRow("a folder named whisper does not count") << Setup([](AppFolder& f) {
            QDir().mkpath(f.path("whisper"));
            f.addFakeTools();
            f.addModel("ggml-base.bin");
        }) << ""
                                                               << ""
                                                               << "bin/whisper"
                                                               << "bin/ffmpeg";
        QTest::newRow("marker file: tools in the parent") << Setup([](AppFolder& f) {
            f.addFakeTools();
            f.addModel("ggml-base.bin");
            AppFolder::writeFile(f.path("dev/varundo.lpi"), "");
        }) << "dev"
                                                          << ""
                                                          << "bin/whisper"
                                                          << "bin/ffmpeg";
        QTest::newRow("no whisper") << Setup([](AppFolder& f) {
            f.addTool("ffmpeg", "bin", FAKE_FFMPEG_PATH);
            f.addModel("ggml-base.bin");
        }) << "" << discoverymessages::whisperMissing()
                                    << ""
                                    << "";
        QTest::newRow("ffmpeg and models missing: only ffmpeg")
            << Setup([](AppFolder& f) { f.addTool("whisper", "bin", FAKE_WHISPER_PATH); }) << ""
            << discoverymessages::ffmpegMissing() << ""
            << "";
        QTest::newRow("models is a file") << Setup([](AppFolder& f) {
            f.addFakeTools();
            AppFolder::writeFile(f.path("models"), "not a folder");
        }) << "" << discoverymessages::modelsDirMissing()
                                          << ""
                                          << "";
        QTest::newRow("no standard model") << Setup([](AppFolder& f) {
            f.addFakeTools();
            f.addModel("ggml-mine.bin");
        }) << "" << discoverymessages::noModelFiles()
                                           << ""
                                           << "";
        QTest::newRow("tools only where the program lies") << Setup([](AppFolder& f) {
            // Started from another folder: the working directory decides, not the program.
            QDir().mkpath(f.path("elsewhere"));
            f.addFakeTools();
            f.addModel("ggml-base.bin");
        }) << "elsewhere" << discoverymessages::whisperMissing()
                                                           << ""
                                                           << "";
    }

    void discovery() {
        QFETCH(Setup, setup);
        QFETCH(QString, workingSubfolder);
        QFETCH(QString, message);
        QFETCH(QString, whisper);
        QFETCH(QString, ffmpeg);
        AppFolder folder;
        setup(folder);
        AppFolder::writeFile(folder.settingsFile(), "[user settings]\r\nlanguage=English\r\n");
        const QByteArray settingsBefore = AppFolder::readFile(folder.settingsFile());

        ScriptedDialogs dialogs;
        const QString working =
            workingSubfolder.isEmpty() ? QString() : folder.path(workingSubfolder);
        auto windows = startVarundo(dialogs, folder.options(working), false);

        if (message.isEmpty()) {
            QVERIFY(windows);
            QVERIFY(dialogs.calls().isEmpty());
            const TFormWhisper& form = *windows->main;
            QCOMPARE(form.whisperExe, QDir::toNativeSeparators(folder.path(whisper)));
            QCOMPARE(form.ffmpegExe, QDir::toNativeSeparators(folder.path(ffmpeg)));
            QCOMPARE(form.modelsDir, QDir::toNativeSeparators(folder.path("models")));
            if (!workingSubfolder.isEmpty())
                QCOMPARE(form.appDir, QDir::toNativeSeparators(folder.root() + "/"));
        } else {
            QVERIFY(!windows);
            QCOMPARE(dialogs.messages(), QStringList{message});
            QCOMPARE(AppFolder::readFile(folder.settingsFile()), settingsBefore);
        }
    }

    void freshStart() {
        AppFolder folder;
        folder.addStandardLayout();
        ScriptedDialogs dialogs;
        auto windows = startVarundo(dialogs, folder.options());
        QVERIFY(windows);
        TFormWhisper& form = *windows->main;
        QVERIFY(form.isVisible());
        QVERIFY(!form.windowIcon().isNull());
        QCOMPARE(form.windowTitle(), QStringLiteral("Varundo"));
        QVERIFY(!windows->about->isVisible());
        const QStringList log = form.MemoLog->lines();
        QCOMPARE(log.size(), 11);
        QCOMPARE(log.first(), QStringLiteral("Varundo v0.5.5.0"));
        QCOMPARE(log.at(7), QStringLiteral("5. Press \"Transcribe\" to start transcription. "));
        QVERIFY(form.rbModelBase->isChecked());
        QCOMPARE(form.modelKey, QStringLiteral("base"));
        QCOMPARE(form.StatusBar->panelText(1), QStringLiteral("Model: base"));
        QCOMPARE(form.StatusBar->panelText(2), QStringLiteral("Language: Italian"));
        QVERIFY(form.rbLangIt->isChecked());
        QVERIFY(form.cbTxt->isChecked() && form.cbSrt->isChecked() && form.cbVtt->isChecked());
        QVERIFY(!form.cbTranslate->isChecked() && !form.cbDiarize->isChecked());
        QVERIFY(!form.ButtonTranscribe->isEnabled());
        QVERIFY(!form.ButtonStopTranscribing->isEnabled());
        QVERIFY(form.ButtonLoad->isEnabled());
        // Only the models that are there can be chosen; Custom... always can.
        QVERIFY(form.rbModelTiny->isEnabled() && form.rbModelBase->isEnabled());
        QVERIFY(!form.rbModelSmall->isEnabled() && !form.rbModelLargeV1->isEnabled());
        QVERIFY(form.rbModelCustom->isEnabled());
        QVERIFY(form.OpenMediaDialog.initialDirectory.isEmpty());
        QVERIFY(form.OpenCustomModelDialog.initialDirectory.isEmpty());
        // Reading the settings creates nothing.
        QVERIFY(!QFileInfo::exists(QFileInfo(folder.settingsFile()).absolutePath()));
        QVERIFY(dialogs.calls().isEmpty());
    }

    // Only the tiny model is there: the first start does not check Base, whose file is
    // missing, but Tiny, and says so; Tab reaches the model group.
    void baseMissingGivesWayToTiny() {
        AppFolder folder;
        folder.addFakeTools();
        folder.addModel("ggml-tiny.bin");
        ScriptedDialogs dialogs;
        auto windows = startVarundo(dialogs, folder.options(), false);
        QVERIFY(windows);
        TFormWhisper& form = *windows->main;
        QVERIFY(form.rbModelTiny->isChecked());
        QCOMPARE(form.StatusBar->panelText(1), QStringLiteral("Model: tiny"));
        QVERIFY(form.MemoLog->lines().last().startsWith("The Base model's file "));
        QCOMPARE(form.rbModelTiny->focusPolicy(), Qt::StrongFocus);
        // A model checked though its file is missing: Tab still enters the group.
        form.rbModelBase->setChecked(true);
        QCOMPARE(form.rbModelTiny->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(form.rbModelBase->focusPolicy(), Qt::ClickFocus);
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
