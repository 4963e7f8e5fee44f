#pragma once

#include <QString>

// A model named on the command line, as a job takes it.
struct NamedModel {
    QString key;     // the catalogue key, a further model's name, or "custom"
    QString name;    // shown: the key, or the file name of a model file
    QString file;    // full path
    QString options; // the model's own options ("--no-fallback" for a custom model)
    bool englishOnly = false;
    // Why it cannot be used; usage: the name is neither a model nor a file.
    QString error;
    bool usage = false;
};

// Resolves a name: a standard model's key ("small.en"), a further model's ("large-v3-turbo",
// used as the custom model, as "Use this model" makes it in the window), "custom" for the
// window's custom model file, or the path of a model file. A known model whose file is
// missing is an error that says so.
NamedModel resolveModelName(const QString& name, const QString& modelsDir,
                            const QString& customFile);
