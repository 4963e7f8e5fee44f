#include "core/models/modelnames.h"

#include "core/models/downloadablemodels.h"
#include "core/models/modelcatalogue.h"
#include "platform/filesystem.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

NamedModel resolveModelName(const QString& name, const QString& modelsDir,
                            const QString& customFile) {
    NamedModel named;
    if (name == customModelKey()) {
        named.key = customModelKey();
        named.file = customFile;
        named.name = paths::fileName(customFile);
        named.options = customModelOptions();
        if (customFile.isEmpty())
            named.error = QStringLiteral("No custom model has been chosen in the window");
        return named;
    }
    if (const DownloadableModel* model = speechModelByKey(name)) {
        named.key = named.name = model->key;
        named.file = paths::join(modelsDir, model->fileName);
        named.englishOnly = model->englishOnly;
        if (model->further)
            named.options = customModelOptions();
        if (!filesystem::fileExists(named.file))
            named.error = QStringLiteral("The model file %1 is missing: download it, or choose "
                                         "another model with --model")
                              .arg(named.file);
        return named;
    }
    // Not a model name: a model file of the user's own.
    if (!filesystem::fileExists(name)) {
        named.error =
            QStringLiteral("--model: \"%1\" is neither a model name nor a model file").arg(name);
        named.usage = true;
        return named;
    }
    named.key = customModelKey();
    named.file = QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath());
    named.name = paths::fileName(named.file);
    named.options = customModelOptions();
    return named;
}
