// The user's choices: restored at start-up, chosen in the window, saved at close.
#include "scopedenv.h"
#include "smalltmpfs.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

class TestSettings : public QObject, protected WindowFixture {
    Q_OBJECT

    // A program of its own, so that a test can close it and start the next one.
    std::unique_ptr<VarundoWindows> startOwn(const QByteArray& settings = QByteArray()) {
        if (!settings.isNull())
            AppFolder::writeFile(m_folder->settingsFile(), settings);
        auto windows = startVarundo(m_dialogs, m_folder->options(), false);
        if (!windows)
            qFatal("start-up failed");
        return windows;
    }
    QString settingsText() const {
        return QString::fromUtf8(AppFolder::readFile(m_folder->settingsFile()));
    }
    // A model file outside the models folder, as a user's fine-tuned model would be.
    QString customModel(const QString& relative) {
        const QString path = m_folder->path("custom/" + relative);
        AppFolder::writeFile(path, "custom");
        return QDir::toNativeSeparators(path);
    }

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void restore_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("checkedModel");
        QTest::addColumn<QString>("modelPanel");
        QTest::addColumn<QString>("checkedLanguage");
        QTest::addColumn<QString>("languagePanel");
        QTest::newRow("stored Tiny, already checked: handler still runs")
            << QByteArray("[user settings]\r\nmodel type=Tiny\r\n") << "rbModelTiny"
            << "Model: tiny"
            << "rbLangIt"
            << "Language: Italian";
        QTest::newRow("italian in lower case matches nothing")
            << QByteArray("[user settings]\r\nlanguage=italian\r\n") << "rbModelBase"
            << "Model: base"
            << "rbLangIt"
            << "Language:";
        QTest::newRow("quoted by another editor")
            << QByteArray("[User Settings]\nlanguage = \"English\"\nmodel type='Tiny'\n")
            << "rbModelTiny"
            << "Model: tiny"
            << "rbLangEn"
            << "Language: English";
        QTest::newRow("custom with an empty file")
            << QByteArray("[user settings]\r\nmodel type=Custom...\r\ncustom model file=\r\n")
            << "rbModelTiny"
            << "Model:"
            << "rbLangIt"
            << "Language: Italian";
        QTest::newRow("custom with a missing file")
            << QByteArray("[user settings]\r\nmodel type=Custom...\r\n"
                          "custom model file=/no/such/file.bin\r\n")
            << "rbModelTiny"
            << "Model:"
            << "rbLangIt"
            << "Language: Italian";
        // The first model whose file is there takes the place of one whose file is missing.
        QTest::newRow("a model whose file is missing gives way")
            << QByteArray("[user settings]\r\nmodel type=Large-v1\r\nlanguage=Auto\r\n")
            << "rbModelTiny"
            << "Model: tiny"
            << "rbLangAuto"
            << "Language: Auto";
        QTest::newRow("binary garbage")
            << QByteArray("\x00\xff\xfe[user settings\x00]\r\n\x80\x81=\x82", 16) << "rbModelBase"
            << "Model: base"
            << "rbLangIt"
            << "Language: Italian";
    }

    void restore() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, checkedModel);
        QFETCH(QString, modelPanel);
        QFETCH(QString, checkedLanguage);
        QFETCH(QString, languagePanel);
        auto windows = startOwn(settings);
        TFormWhisper& form = *windows->main;
        QVERIFY(form.findChild<QRadioButton*>(checkedModel)->isChecked());
        QVERIFY(form.findChild<QRadioButton*>(checkedLanguage)->isChecked());
        QCOMPARE(form.StatusBar->panelText(1), modelPanel);
        QCOMPARE(form.StatusBar->panelText(2), languagePanel);
        QVERIFY(m_dialogs.calls().isEmpty()); // nothing reported, no dialog opened
    }

    void restoreCustomModel() {
        const QString model = customModel("my.model.bin");
        auto windows = startOwn(
            ("[user settings]\r\nmodel type=Custom...\r\ncustom model file=" + model + "\r\n")
                .toUtf8());
        TFormWhisper& form = *windows->main;
        QVERIFY(form.rbModelCustom->isChecked());
        QCOMPARE(form.modelKey, QStringLiteral("custom"));
        QCOMPARE(form.modelFile, model);
        QCOMPARE(form.models["custom"].fileName, model);
        QCOMPARE(form.StatusBar->panelText(1), QStringLiteral("Model: my.model (custom)"));
        // A cancelled dialog then keeps the custom model.
        m_dialogs.nextOpenFile(std::nullopt);
        form.rbModelCustom->click();
        QVERIFY(form.rbModelCustom->isChecked());
        QCOMPARE(form.modelKey, QStringLiteral("custom"));
    }

    // Flags read one way: 1, true, yes and 0, false, no; anything else is the default (checked)
    // and the log says so once, at start-up.
    void flags_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("warned");
        QTest::newRow("true") << QByteArray("true") << true << false;
        QTest::newRow("0") << QByteArray("0") << false << false;
        QTest::newRow("no") << QByteArray("no") << false << false;
        QTest::newRow("2 is neither") << QByteArray("2") << true << true;
    }

    void flags() {
        QFETCH(QByteArray, value);
        QFETCH(bool, checked);
        QFETCH(bool, warned);
        auto windows = startOwn("[user settings]\r\ntxt output=" + value + "\r\nsrt output=0\r\n");
        QCOMPARE(windows->main->cbTxt->isChecked(), checked);
        QVERIFY(!windows->main->cbSrt->isChecked());
        QVERIFY(windows->main->cbVtt->isChecked());
        const QStringList warnings = windows->main->MemoLog->lines().filter("The setting ");
        QCOMPARE(warnings,
                 warned ? QStringList{"The setting \"txt output=2\" is neither 1 nor 0 (true or "
                                      "false, yes or no): it counts as on."}
                        : QStringList());
    }

    void customDialogCancelledReturnsToTheModel() {
        auto windows = startOwn();
        TFormWhisper& form = *windows->main;
        m_dialogs.nextOpenFile(std::nullopt);
        form.rbModelCustom->click();
        QVERIFY(form.rbModelBase->isChecked());
        QCOMPARE(form.modelKey, QStringLiteral("base"));
        QCOMPARE(form.StatusBar->panelText(1), QStringLiteral("Model: base"));
        const FileOpenDialog& shown = m_dialogs.calls().first().dialog;
        QCOMPARE(shown.filter, QStringLiteral("GGML whisper model|*.bin|Any file|*.*"));
        QCOMPARE(shown.defaultExtension, QStringLiteral(".bin"));
        // A name that is no file is a cancel too.
        m_dialogs.nextOpenFile(m_folder->path("custom/none.bin"));
        form.rbModelCustom->click();
        QVERIFY(form.rbModelBase->isChecked());
        form.close();
        QVERIFY(!settingsText().contains("custom model directory"));
    }

    void customModelsFromTwoFolders() {
        m_folder->addModel("ggml-small.bin");
        const QString first = customModel("a/my.model.bin");
        const QString second = customModel("b/other.bin");
        auto windows = startOwn("[user settings]\r\ncustom model directory=/start/here\r\n");
        TFormWhisper& form = *windows->main;
        m_dialogs.nextOpenFile(first);
        form.rbModelCustom->click();
        QCOMPARE(form.StatusBar->panelText(1), QStringLiteral("Model: my.model (custom)"));
        QCOMPARE(form.modelFile, first);
        form.rbModelSmall->click();
        QCOMPARE(form.modelKey, QStringLiteral("small"));
        m_dialogs.nextOpenFile(second);
        form.rbModelCustom->click();
        QCOMPARE(form.modelFile, second);
        // Both openings started where the file said, not where the first choice was.
        QCOMPARE(m_dialogs.calls().at(0).dialog.initialDirectory, QStringLiteral("/start/here"));
        QCOMPARE(m_dialogs.calls().at(1).dialog.initialDirectory, QStringLiteral("/start/here"));
        // A second click on the chosen custom model opens the dialog again.
        m_dialogs.nextOpenFile(std::nullopt);
        form.rbModelCustom->click();
        QCOMPARE(m_dialogs.calls().size(), 3);
        QVERIFY(form.rbModelCustom->isChecked());
        QCOMPARE(form.modelFile, second);
        form.close();
        QVERIFY(settingsText().contains(
            "custom model directory=" + QDir::toNativeSeparators(m_folder->path("custom/b")) +
            "\r\n"));
    }

    void roundTrip() {
        {
            auto windows = startOwn();
            TFormWhisper& form = *windows->main;
            form.rbLangEn->click();
            form.rbModelTiny->click();
            form.cbTxt->setChecked(false);
            form.close();
        }
        QCOMPARE(settingsText(), QStringLiteral("[user settings]\r\nlanguage=English\r\n"
                                                "model type=Tiny\r\ncustom model file=\r\n"
                                                "srt output=1\r\nvtt output=1\r\n"
                                                "txt output=0\r\n"));
        auto windows = startOwn();
        TFormWhisper& form = *windows->main;
        QVERIFY(form.rbLangEn->isChecked());
        QVERIFY(form.rbModelTiny->isChecked());
        QVERIFY(!form.cbTxt->isChecked());
        QVERIFY(form.cbSrt->isChecked());
    }

    void customThenSmallStoresSmall() {
        m_folder->addModel("ggml-small.bin");
        const QString model = customModel("my.bin");
        {
            auto windows = startOwn();
            m_dialogs.nextOpenFile(model);
            windows->main->rbModelCustom->click();
            windows->main->rbModelSmall->click();
            windows->main->close();
        }
        const QString text = settingsText();
        QVERIFY(text.contains("model type=Small\r\ncustom model file=\r\n"));
        QVERIFY(text.contains("custom model directory=" +
                              QDir::toNativeSeparators(m_folder->path("custom")) + "\r\n"));
    }

    // A folder name with a line break cannot be stored; the other choices still are.
    void lineBreakSkipsOnlyThatValue() {
        const QString model = customModel("two\nlines/my.bin");
        {
            auto windows = startOwn("; my notes\r\n[user settings]\r\nlanguage=Italian\r\n");
            m_dialogs.nextOpenFile(model);
            windows->main->rbModelCustom->click();
            windows->main->rbLangEn->click();
            windows->main->cbVtt->setChecked(false);
            windows->main->close();
        }
        QCOMPARE(settingsText(),
                 QStringLiteral("; my notes\r\n[user settings]\r\nlanguage=English\r\n"
                                "model type=Custom...\r\nsrt output=1\r\n"
                                "vtt output=0\r\ntxt output=1\r\n"));
        QCOMPARE(m_dialogs.messages(),
                 QStringList("These settings could not be saved, as a line break cannot be "
                             "stored in them: custom model file, custom model directory"));
    }

    // The disk is full when the window closes: the file keeps everything it held.
    void fullDiskAtCloseKeepsTheFile() {
        SmallTmpfs disk(16);
        if (!disk.isMounted())
            QSKIP("mounting a file system needs root on Linux");
        const QString file = disk.path("Varundo/Varundo.conf");
        const QByteArray old = "; my notes\r\n[user settings]\r\nlanguage=English\r\n"
                               "model type=Tiny\r\n[other]\r\nkept=1\r\n";
        AppFolder::writeFile(file, old);
        StartupOptions options = m_folder->options();
        options.settingsFile = QDir::toNativeSeparators(file);
        auto windows = startVarundo(m_dialogs, options, false);
        QVERIFY(windows);
        windows->main->rbLangFr->click();
        disk.fill();
        QVERIFY(windows->main->close());
        disk.freeSpace();
        QCOMPARE(AppFolder::readFile(file), old);
        QCOMPARE(m_dialogs.messages().size(), 1);
        QVERIFY(m_dialogs.messages().first().contains(options.settingsFile));
        QVERIFY2(m_dialogs.messages().first().contains("No space left on device"),
                 qPrintable(m_dialogs.messages().first()));
    }

    void unwritableSettingsStillClose() {
        // The settings folder's place is taken by a file: nothing can be written there.
        AppFolder::writeFile(m_folder->path("blocked"), "a file");
        StartupOptions options = m_folder->options();
        options.settingsFile =
            QDir::toNativeSeparators(m_folder->path("blocked/Varundo/Varundo.conf"));
        const ScopedEnv temp("TEMP", m_folder->tempDir().toLocal8Bit());
        auto windows = startVarundo(m_dialogs, options, false);
        QVERIFY(windows);
        const QString media = m_folder->path("talk.mp3");
        AppFolder::writeFile(media, "media");
        m_dialogs.nextOpenFile(media);
        QSignalSpy converted(windows->main.get(), &TFormWhisper::jobEnded);
        windows->main->ButtonLoadClick();
        QVERIFY(converted.wait(30000));
        QVERIFY(QFile::exists(windows->main->wavFile));
        windows->main->show();
        QVERIFY(windows->main->close());
        QCOMPARE(m_dialogs.messages().size(), 1);
        QVERIFY(m_dialogs.messages().first().contains(options.settingsFile));
        QVERIFY(!QFile::exists(windows->main->wavFile));
    }

    void nothingWrittenAfterAFatalStop() {
        AppFolder folder; // no tools at all
        auto windows = startVarundo(m_dialogs, folder.options(), false);
        QVERIFY(!windows);
        QVERIFY(!QFile::exists(folder.settingsFile()));
        m_dialogs.clear();
    }
};

QTEST_MAIN(TestSettings)
#include "test_settings.moc"
