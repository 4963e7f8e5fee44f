// The model catalogue: entries, the enable pass, the custom entry's file, the model key.
#include "core/models/modelcatalogue.h"
#include "core/models/modelsfolder.h"
#include "core/pipeline/tooldiscovery.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    void entriesInIndexOrder() {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("ggml-base.bin")));
        ModelMap models;
        const QString modelsDir = QDir::toNativeSeparators(dir.path());
        QVERIFY(buildModelCatalogue(models, modelsDir, defaultCustomModelFile(modelsDir))
                    .contains(true));
        const QStringList keys = {"tiny",   "tiny.en",   "base",  "base.en",  "small", "small.en",
                                  "medium", "medium.en", "large", "large-v1", "custom"};
        QCOMPARE(models.count(), 11);
        for (int i = 0; i < models.count(); ++i) {
            QCOMPARE(models.key(i), keys.at(i));
            QCOMPARE(models.indexOf(keys.at(i)), i);
        }
        QCOMPARE(models.indexOf(QStringLiteral("Base")), -1);
        QCOMPARE(models[QStringLiteral("large-v1")].fileName,
                 QDir::toNativeSeparators(dir.filePath(QStringLiteral("ggml-large-v1.bin"))));
        QCOMPARE(models[QStringLiteral("custom")].extraOptions, QStringLiteral("--no-fallback"));
        QVERIFY(models[QStringLiteral("base")].extraOptions.isEmpty());
        // Keys compare exactly: a caption is not a key.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, models[QStringLiteral("Base")]);
    }

    void storeReplacesInPlace() {
        ModelMap models;
        models.store(QStringLiteral("a"), {QStringLiteral("1"), {}});
        models.store(QStringLiteral("b"), {QStringLiteral("2"), {}});
        models.store(QStringLiteral("a"), {QStringLiteral("3"), {}});
        QCOMPARE(models.count(), 2);
        QCOMPARE(models.key(0), QStringLiteral("a"));
        QCOMPARE(models.model(0).fileName, QStringLiteral("3"));
    }

    void enablePass() {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("ggml-base.bin")));
        touch(dir.filePath(QStringLiteral("ggml-large-v1.bin")));
        QDir(dir.path()).mkdir(QStringLiteral("ggml-small.bin")); // a folder is no model
        ModelMap models;
        const QList<bool> present = buildModelCatalogue(models, dir.path(), QString());
        // Only the ten standard models are tested; Custom... is never touched.
        QCOMPARE(present.size(), 10);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(present.at(i), i == 2 || i == 9);
        // The pass can be run again once the folder has changed.
        touch(dir.filePath(QStringLiteral("ggml-tiny.bin")));
        QVERIFY(presentStandardModels(models).at(0));
    }

    void noStandardModelIsFatal() {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("ggml-custom.bin")));
        touch(dir.filePath(QStringLiteral("tiny.bin")));
        ModelMap models;
        QCOMPARE(buildModelCatalogue(models, dir.path(), QString()), QList<bool>(10, false));
    }

    void customFile_data() {
        QTest::addColumn<QString>("stored"); // "<default>" for no stored value
        QTest::addColumn<QString>("expected");
        QTest::newRow("no setting") << "<default>"
                                    << "<base>";
        QTest::newRow("existing file elsewhere") << "<elsewhere>"
                                                 << "<elsewhere>";
        QTest::newRow("empty value stays empty") << ""
                                                 << "";
        QTest::newRow("missing file falls back") << "/no/such/model.bin"
                                                 << "<base>";
    }

    void customFile() {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QTemporaryDir models;
        QTemporaryDir other;
        const QString elsewhere = other.filePath(QStringLiteral("mine.bin"));
        touch(elsewhere);
        touch(models.filePath(QStringLiteral("ggml-tiny.bin")));
        const QString base =
            QDir::toNativeSeparators(models.filePath(QStringLiteral("ggml-base.bin")));
        const auto expand = [&](QString text) {
            return text.replace(QStringLiteral("<base>"), base)
                .replace(QStringLiteral("<elsewhere>"), elsewhere);
        };
        const QString modelsDir = QDir::toNativeSeparators(models.path());
        QCOMPARE(defaultCustomModelFile(modelsDir), base);
        ModelMap map;
        buildModelCatalogue(map, modelsDir,
                            stored == QStringLiteral("<default>")
                                ? defaultCustomModelFile(modelsDir)
                                : expand(stored));
        QCOMPARE(map[QStringLiteral("custom")].fileName, expand(expected));
    }

    // The models folder: what is there with its size, a download's part, and a delete that
    // waits for the job reading the model; each change is told.
    void modelsFolder() {
        QTemporaryDir dir;
        ModelsFolder folder(QDir::toNativeSeparators(dir.path()));
        QSignalSpy changed(&folder, &ModelsFolder::changed);
        QVERIFY(!folder.anySpeechModel());
        touch(dir.filePath(QStringLiteral("ggml-silero-v6.2.0.bin")));
        QVERIFY(!folder.anySpeechModel()); // no speech model
        touch(dir.filePath(QStringLiteral("ggml-small.bin")));
        touch(dir.filePath(QStringLiteral("ggml-base.bin.part")));
        QVERIFY(folder.anySpeechModel());
        QCOMPARE(folder.sizeOf(QStringLiteral("ggml-small.bin")), std::optional<qint64>(1));
        QCOMPARE(folder.sizeOf(QStringLiteral("ggml-base.bin")), std::nullopt);
        QCOMPARE(folder.partSizeOf(QStringLiteral("ggml-base.bin")), std::optional<qint64>(1));
        QList<bool> present(10, false);
        present[4] = true;
        QCOMPARE(folder.standardModelsPresent(), present);

        bool jobRuns = true;
        folder.setInUse([&](const QString& path) {
            return jobRuns && path == folder.pathOf(QStringLiteral("ggml-small.bin"));
        });
        QCOMPARE(folder.remove(QStringLiteral("ggml-small.bin")), ModelsFolder::Removal::InUse);
        QVERIFY(folder.contains(QStringLiteral("ggml-small.bin")));
        QCOMPARE(changed.count(), 0);
        jobRuns = false;
        QCOMPARE(folder.remove(QStringLiteral("ggml-small.bin")), ModelsFolder::Removal::Removed);
        QVERIFY(!folder.anySpeechModel());
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "test_catalogue.moc"
