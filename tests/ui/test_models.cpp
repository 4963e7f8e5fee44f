// Models inside the program: the first-start window that downloads a first model, and the
// models window with its downloads and deletes, against the loopback model server.
#include "app/startup.h"
#include "appfolder.h"
#include "core/models/downloadrules.h"
#include "fakerunner.h"
#include "modelserver.h"
#include "platform/desktop.h"
#include "readonlyfolder.h"
#include "scopedenv.h"
#include "scripteddialogs.h"
#include "ui/downloadpanel.h"
#include "ui/firststartwindow.h"
#include "ui/modellist.h"
#include "ui/modelmanagerwindow.h"
#include "ui/statuspanels.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {

class RecordingDesktop final : public Desktop {
public:
    bool openFolder(const QString& folder) override {
        opened << folder;
        return true;
    }
    QStringList opened;
};

void selectModel(ModelList* list, const QString& fileName) {
    QTreeWidgetItem* item = list->itemFor(fileName);
    QVERIFY(item);
    list->setCurrentItem(item);
}

} // namespace

class TestModels : public QObject {
    Q_OBJECT

    std::unique_ptr<ModelServer> m_server;
    std::unique_ptr<ScopedEnv> m_checksums;
    ScriptedDialogs m_dialogs;

    QString source(const QString& route) const { return m_server->url(route); }

private slots:
    void initTestCase() {
        m_server = std::make_unique<ModelServer>();
        QVERIFY(m_server->isListening());
        m_server->addModel(QStringLiteral("ggml-base.bin"));
        m_server->addModel(QStringLiteral("ggml-small.bin"));
        m_server->addModel(QStringLiteral("ggml-silero-v6.2.0.bin"), true);
        m_checksums = std::make_unique<ScopedEnv>("VARUNDO_MODEL_CHECKSUMS",
                                                  m_server->checksumsFile().toUtf8());
    }
    void init() { m_dialogs.clear(); }
    void cleanup() {
        QVERIFY2(m_dialogs.unexpected().isEmpty(), qPrintable(m_dialogs.unexpected().join("; ")));
    }

    void firstStartDownloadsAndGoesOn() {
        AppFolder folder;
        folder.addFakeTools();
        QDir().mkpath(folder.path("models"));
        // The first try meets a damaged file; the retry is redirected to the good one.
        auto mirror =
            std::make_unique<ScopedEnv>("VARUNDO_MODEL_SOURCE", source("damaged").toUtf8());
        VarundoStartup startup(m_dialogs, folder.options());
        QSignalSpy started(&startup, &VarundoStartup::started);
        QSignalSpy stopped(&startup, &VarundoStartup::stopped);
        startup.run();
        FirstStartWindow* window = startup.firstStartWindow();
        QVERIFY(window && window->isVisible());
        QVERIFY(!startup.windows());

        // The ten speech models, Base chosen; each row says size, languages and speed.
        ModelList* list = window->modelList();
        QCOMPARE(list->topLevelItemCount(), 10);
        QCOMPARE(list->currentModel()->fileName, QStringLiteral("ggml-base.bin"));
        QTreeWidgetItem* baseEn = list->itemFor(QStringLiteral("ggml-base.en.bin"));
        QCOMPARE(baseEn->text(0), QStringLiteral("Base.en"));
        QCOMPARE(baseEn->text(1), QStringLiteral("142 MiB"));
        QCOMPARE(baseEn->text(2), QStringLiteral("English only"));
        QVERIFY(!baseEn->text(3).isEmpty());
        QCOMPARE(list->itemFor(QStringLiteral("ggml-base.bin"))->text(2),
                 QStringLiteral("multilingual"));

        window->downloadButton()->click();
        QVERIFY(window->panel()->isVisible());
        QVERIFY(!window->downloadButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window->messageLabel()->isVisible(), 20000);
        QCOMPARE(window->messageLabel()->text(), downloadmessages::checksumMismatch());
        QCOMPARE(window->downloadButton()->text(), QStringLiteral("Retry"));
        QVERIFY(QDir(folder.path("models")).isEmpty());

        mirror.reset();
        mirror = std::make_unique<ScopedEnv>("VARUNDO_MODEL_SOURCE", source("redirect").toUtf8());
        window->downloadButton()->click();
        QVERIFY2(started.wait(20000), qPrintable(window->messageLabel()->text()));
        QCOMPARE(stopped.size(), 0);
        QVERIFY(!startup.firstStartWindow());
        // As if the file had been there: enabled, restored as the default choice, shown.
        TFormWhisper& form = *startup.windows()->main;
        QVERIFY(form.isVisible());
        QVERIFY(form.rbModelBase->isEnabled() && form.rbModelBase->isChecked());
        QVERIFY(!form.rbModelTiny->isEnabled());
        QCOMPARE(form.modelKey, QStringLiteral("base"));
        QCOMPARE(form.StatusBar->panelText(1), QStringLiteral("Model: base"));
        QCOMPARE(QDir(folder.path("models")).entryList(QDir::Files), QStringList{"ggml-base.bin"});
        QVERIFY(m_dialogs.calls().isEmpty());
    }

    void firstStartGoesOnWithAModelPutThereMeanwhile() {
        // The administrator's command put the tiny model in place; Retry finds it.
        AppFolder folder;
        folder.addFakeTools();
        QDir().mkpath(folder.path("models"));
        VarundoStartup startup(m_dialogs, folder.options(), false);
        QSignalSpy started(&startup, &VarundoStartup::started);
        startup.run();
        QVERIFY(startup.firstStartWindow());
        folder.addModel("ggml-tiny.bin");
        startup.firstStartWindow()->downloadButton()->click();
        QCOMPARE(started.size(), 1);
        TFormWhisper& form = *startup.windows()->main;
        QVERIFY(form.rbModelTiny->isEnabled());
        // Base, the default choice, is missing: the model that is there is selected instead.
        QVERIFY(form.rbModelTiny->isChecked());
    }

    void managerDownloadsAndDeletes() {
        AppFolder folder;
        folder.addStandardLayout(); // tiny and base
        auto windows = startVarundo(m_dialogs, folder.options());
        QVERIFY(windows);
        TFormWhisper& form = *windows->main;
        RecordingDesktop desktop;
        form.setDesktop(&desktop);
        ScopedEnv mirror("VARUNDO_MODEL_SOURCE", source("slow").toUtf8());

        form.ButtonModels->click();
        ModelManagerWindow* manager = form.modelManager();
        QVERIFY(manager && manager->isVisible());
        ModelList* list = manager->modelList();
        // The speech models and the voice activity detection model as an extra.
        QCOMPARE(list->topLevelItemCount(), 11);
        QTreeWidgetItem* vad = list->itemFor(QStringLiteral("ggml-silero-v6.2.0.bin"));
        QCOMPARE(vad->text(2), QStringLiteral("(not a speech model)"));
        QCOMPARE(list->itemFor(QStringLiteral("ggml-base.bin"))->text(4),
                 QStringLiteral("on disk, 5 bytes"));
        QCOMPARE(list->itemFor(QStringLiteral("ggml-small.bin"))->text(4),
                 QStringLiteral("not downloaded"));

        // Download: the radio can be chosen at once.
        QVERIFY(!form.rbModelSmall->isEnabled());
        selectModel(list, QStringLiteral("ggml-small.bin"));
        QVERIFY(manager->downloadButton()->isEnabled());
        QVERIFY(!manager->deleteButton()->isEnabled());
        manager->downloadButton()->click();
        QVERIFY(manager->panel()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(manager->panel()->label()->text().contains(" of "), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(form.rbModelSmall->isEnabled(), 20000);
        QVERIFY(!manager->panel()->isVisible());
        QCOMPARE(list->itemFor(QStringLiteral("ggml-small.bin"))->text(4),
                 QStringLiteral("on disk, 195 KiB"));
        QVERIFY(!manager->downloadButton()->isEnabled());

        // Delete the checked model: asked first; No keeps it.
        QVERIFY(form.rbModelBase->isChecked());
        selectModel(list, QStringLiteral("ggml-base.bin"));
        m_dialogs.nextConfirm(false);
        manager->deleteButton()->click();
        QVERIFY(QFileInfo::exists(folder.path("models/ggml-base.bin")));
        QCOMPARE(m_dialogs.calls().last().caption, QStringLiteral("Delete model"));
        m_dialogs.nextConfirm(true);
        manager->deleteButton()->click();
        QVERIFY(!QFileInfo::exists(folder.path("models/ggml-base.bin")));
        // Not available any more: disabled, but still checked and selected.
        QVERIFY(!form.rbModelBase->isEnabled());
        QVERIFY(form.rbModelBase->isChecked());
        QCOMPARE(form.modelKey, QStringLiteral("base"));
        QCOMPARE(list->itemFor(QStringLiteral("ggml-base.bin"))->text(4),
                 QStringLiteral("not downloaded"));

        manager->openFolderButton()->click();
        QCOMPARE(desktop.opened, QStringList{form.modelsDir});
        form.setDesktop(nullptr);
    }

    // A model deleted or put into the folder by other means shows as it is, in the window and
    // in the radio buttons, and is never offered for deletion as "0 bytes".
    void theWindowFollowsTheFolder() {
        AppFolder folder;
        folder.addStandardLayout(); // tiny and base
        auto windows = startVarundo(m_dialogs, folder.options());
        QVERIFY(windows);
        TFormWhisper& form = *windows->main;
        form.ButtonModels->click();
        ModelManagerWindow* manager = form.modelManager();
        QVERIFY(manager && manager->isVisible());
        ModelList* list = manager->modelList();
        const auto state = [&](const char* name) {
            return list->itemFor(QLatin1String(name))->text(4);
        };
        QCOMPARE(state("ggml-base.bin"), QStringLiteral("on disk, 5 bytes"));
        selectModel(list, QStringLiteral("ggml-base.bin"));
        QVERIFY(manager->deleteButton()->isEnabled());

        QVERIFY(QFile::remove(folder.path("models/ggml-base.bin")));
        QTRY_COMPARE(state("ggml-base.bin"), QStringLiteral("not downloaded"));
        QVERIFY(!manager->deleteButton()->isEnabled());
        QVERIFY(!form.rbModelBase->isEnabled());

        AppFolder::writeFile(folder.path("models/ggml-small.bin"), "small");
        QTRY_COMPARE(state("ggml-small.bin"), QStringLiteral("on disk, 5 bytes"));
        QVERIFY(form.rbModelSmall->isEnabled());

        // Deleted just before Delete is pressed: said so, nothing asked.
        selectModel(list, QStringLiteral("ggml-small.bin"));
        QVERIFY(QFile::remove(folder.path("models/ggml-small.bin")));
        manager->deleteButton()->click();
        QVERIFY(m_dialogs.calls().isEmpty());
        QCOMPARE(manager->messageLabel()->text(),
                 QStringLiteral("ggml-small.bin is no longer in the models folder."));
        QVERIFY(!form.rbModelSmall->isEnabled());
    }

    void noDeleteWhileATranscriptionUsesTheModel() {
        AppFolder folder;
        folder.addStandardLayout();
        FakeRunners runners;
        StartupOptions options = folder.options();
        options.runnerFactory = runners.factory();
        auto windows = startVarundo(m_dialogs, options, false);
        QVERIFY(windows);
        TFormWhisper& form = *windows->main;
        const QString media = QDir::toNativeSeparators(folder.path("media/talk.mp3"));
        AppFolder::writeFile(media, "media");
        m_dialogs.nextOpenFile(media);
        form.ButtonLoad->click();
        runners.last()->exit(0);
        form.ButtonTranscribe->click();
        FakeRunner* recognizer = runners.last();
        QVERIFY(recognizer && recognizer->isRunning());

        form.ButtonModels->click();
        ModelManagerWindow* manager = form.modelManager();
        selectModel(manager->modelList(), QStringLiteral("ggml-base.bin"));
        const int callsBefore = int(m_dialogs.calls().size());
        manager->deleteButton()->click();
        // Refused without a question; the file stays.
        QCOMPARE(int(m_dialogs.calls().size()), callsBefore);
        QVERIFY(manager->messageLabel()->text().contains(QStringLiteral("in use")));
        QVERIFY(QFileInfo::exists(folder.path("models/ggml-base.bin")));
        // Another model may go.
        selectModel(manager->modelList(), QStringLiteral("ggml-tiny.bin"));
        m_dialogs.nextConfirm(true);
        manager->deleteButton()->click();
        QVERIFY(!QFileInfo::exists(folder.path("models/ggml-tiny.bin")));
        QVERIFY(!form.rbModelTiny->isEnabled());
        recognizer->exit(1);
        QVERIFY(!form.isBusy());
    }

    void closingTheProgramCancelsADownload() {
        AppFolder folder;
        folder.addStandardLayout();
        auto windows = startVarundo(m_dialogs, folder.options());
        QVERIFY(windows);
        TFormWhisper& form = *windows->main;
        ScopedEnv mirror("VARUNDO_MODEL_SOURCE", source("stall").toUtf8());
        form.ButtonModels->click();
        ModelManagerWindow* manager = form.modelManager();
        selectModel(manager->modelList(), QStringLiteral("ggml-small.bin"));
        manager->downloadButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(manager->panel()->label()->text().startsWith("100 bytes of"),
                                 20000);
        QVERIFY(form.close());
        QVERIFY(!manager->isVisible());
        QVERIFY(!manager->download().isRunning());
        // What arrived stays for a resume; nothing sits under the model's own name.
        QVERIFY(QFileInfo::exists(folder.path("models/ggml-small.bin.part")));
        QVERIFY(!QFileInfo::exists(folder.path("models/ggml-small.bin")));
    }

    void readOnlyFolderShowsTheAdministratorCommand() {
        AppFolder folder;
        folder.addStandardLayout();
        auto windows = startVarundo(m_dialogs, folder.options());
        QVERIFY(windows);
        TFormWhisper& form = *windows->main;
        ReadOnlyFolder readOnly(folder.path("models"));
        if (!readOnly.isReadOnly())
            QSKIP("this file system cannot make a folder read-only");
        form.ButtonModels->click();
        ModelManagerWindow* manager = form.modelManager();
        selectModel(manager->modelList(), QStringLiteral("ggml-small.bin"));
        manager->downloadButton()->click();
        QTRY_VERIFY(manager->messageLabel()->isVisible());
        const QString text = manager->messageLabel()->text();
        QVERIFY2(text.contains(QStringLiteral("is not writable")) &&
                     text.contains(QStringLiteral("sudo sh -c")),
                 qPrintable(text));
        QVERIFY(!form.rbModelSmall->isEnabled());
    }
};

QTEST_MAIN(TestModels)
#include "test_models.moc"
