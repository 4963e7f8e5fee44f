// The model catalogue: entries, the enable pass, the custom entry's file, the model key.
#include "core/modelcatalogue.h"
#include "core/tooldiscovery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// Stand-ins for the radios: the catalogue only uses their "checked" and "enabled" properties.
struct Radios {
    Radios() {
        for (int i = 0; i < 11; ++i) {
            objects.push_back(std::make_unique<QObject>());
            objects.back()->setProperty("enabled", true);
            objects.back()->setProperty("checked", i == 0);
            list.append(objects.back().get());
        }
    }
    bool enabled(int i) const { return list.at(i)->property("enabled").toBool(); }
    std::vector<std::unique_ptr<QObject>> objects;
    QList<QObject*> list;
};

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
        Radios radios;
        QString key;
        QVERIFY(buildModelCatalogue(models, QDir::toNativeSeparators(dir.path()), radios.list,
                                    nullptr, key));
        const QStringList keys = {"tiny",   "tiny.en",   "base",  "base.en",  "small", "small.en",
                                  "medium", "medium.en", "large", "large-v1", "custom"};
        QCOMPARE(models.count(), 11);
        for (int i = 0; i < models.count(); ++i) {
            QCOMPARE(models.key(i), keys.at(i));
            QCOMPARE(models.model(i).radioButton.data(), radios.list.at(i));
        }
        QCOMPARE(models[QStringLiteral("large-v1")].fileName,
                 QDir::toNativeSeparators(dir.filePath(QStringLiteral("ggml-large-v1.bin"))));
        QCOMPARE(models[QStringLiteral("custom")].extraOptions, QStringLiteral("--no-fallback"));
        QVERIFY(models[QStringLiteral("base")].extraOptions.isEmpty());
        // Keys compare exactly: a caption is not a key.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, models[QStringLiteral("Base")]);
    }

    void storeReplacesInPlace() {
        ModelMap models;
        models.store(QStringLiteral("a"), {QStringLiteral("1"), nullptr, {}});
        models.store(QStringLiteral("b"), {QStringLiteral("2"), nullptr, {}});
        models.store(QStringLiteral("a"), {QStringLiteral("3"), nullptr, {}});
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
        Radios radios;
        QString key;
        QVERIFY(buildModelCatalogue(models, dir.path(), radios.list, nullptr, key));
        for (int i = 0; i < 10; ++i)
            QCOMPARE(radios.enabled(i), i == 2 || i == 9);
        QVERIFY(radios.enabled(10)); // Custom... is never touched
        // The design checks Tiny, whose file is missing: the key is still "tiny".
        QCOMPARE(key, QStringLiteral("tiny"));
    }

    void noStandardModelIsFatal() {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("ggml-custom.bin")));
        touch(dir.filePath(QStringLiteral("tiny.bin")));
        ModelMap models;
        Radios radios;
        QString key;
        QVERIFY(!buildModelCatalogue(models, dir.path(), radios.list, nullptr, key));
        for (int i = 0; i < 10; ++i)
            QVERIFY(!radios.enabled(i));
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
        QString askedDefault;
        const auto read = [&](const QString& defaultPath) {
            askedDefault = defaultPath;
            return stored == QStringLiteral("<default>") ? defaultPath : expand(stored);
        };
        ModelMap map;
        Radios radios;
        QString key;
        QVERIFY(buildModelCatalogue(map, QDir::toNativeSeparators(models.path()), radios.list, read,
                                    key));
        QCOMPARE(askedDefault, base);
        QCOMPARE(map[QStringLiteral("custom")].fileName, expand(expected));
    }
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "test_catalogue.moc"
