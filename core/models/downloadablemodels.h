#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// A file the program can download into its models folder.
struct DownloadableModel {
    QString key;        // the catalogue key, or "silero-v6.2.0" for the extra
    QString name;       // shown to the user: the radio's caption for a speech model
    QString fileName;   // the name in the models folder
    QString remoteFile; // the name on the server
    QUrl folderUrl;     // the server's folder that holds remoteFile
    qint64 approximateSize = 0;
    bool speechModel = true; // false for the voice activity detection model
    bool englishOnly = false;
    QString hint; // speed against accuracy, in a few words
};

// The ten standard models in catalogue order, then the voice activity detection model.
const QList<DownloadableModel>& downloadableModels();

// The model whose file name in the models folder is fileName; null when there is none.
const DownloadableModel* downloadableModel(const QString& fileName);

// Where a model is downloaded from: the server's folder, or the folder given in the
// environment variable VARUNDO_MODEL_SOURCE, with the remote file name appended.
QUrl downloadUrl(const DownloadableModel& model);
QUrl downloadUrl(const DownloadableModel& model, const QString& sourceOverride);

// "English only" or "multilingual"; empty for a file that is no speech model.
QString languagesText(const DownloadableModel& model);
