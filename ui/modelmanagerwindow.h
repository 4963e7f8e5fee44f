#pragma once

#include "core/models/modeldownload.h"
#include "platform/dialogs.h"

#include <QWidget>

#include <functional>

class DownloadPanel;
class ModelsFolder;
class ModelList;
class QLabel;
class QPushButton;
class QTreeWidgetItem;

// The models folder at any time: every downloadable model with its state, Download for the
// missing ones, Delete for those present, Use this model, the speed check, and the folder
// itself. The folder is watched, so a model deleted or put there by other means shows as it is.
class ModelManagerWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelManagerWindow)
public:
    struct Hooks {
        // Shows a folder in the desktop's file manager.
        std::function<void(const QString&)> openFolder;
        // Makes a downloaded speech model the main window's choice.
        std::function<void(const DownloadableModel&, const QString&)> use;
        // The speed measured here for a model file, as "12.3× real time"; empty: none.
        std::function<QString(const QString&)> speedHere;
        // Starts the speed check, or stops the one running.
        std::function<void()> speedCheck;
    };

    // The folder refuses to delete a model a job uses; the window follows its changes.
    ModelManagerWindow(ModelsFolder& folder, HttpTransferFactory transfers, Dialogs& dialogs,
                       Hooks hooks, QWidget* parent = nullptr);

    // Reads the folder again and shows every model's state.
    void refresh();
    // The speed check's progress or outcome (empty: none), and whether it runs.
    void showSpeedCheck(const QString& text, bool running);
    // Where the SHA-256 of downloads without a published checksum are kept.
    void setKeptChecksums(const QString& file);

    ModelDownload& download() { return m_download; }
    ModelList* modelList() const { return m_list; }
    QPushButton* downloadButton() const { return m_downloadButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }
    QPushButton* openFolderButton() const { return m_openFolderButton; }
    QPushButton* useButton() const { return m_useButton; }
    QPushButton* speedButton() const { return m_speedButton; }
    DownloadPanel* panel() const { return m_panel; }
    QLabel* messageLabel() const { return m_message; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void startDownload();
    void downloadFinished(ModelDownload::Result result, const QString& message);
    void deleteModel();
    void useModel();
    QString checksumNote(const DownloadableModel& model, QString* tooltip) const;
    bool refuseInUse(const QString& fileName);
    void updateButtons();
    void showMessage(const QString& text);

    ModelsFolder& m_folder;
    Dialogs& m_dialogs;
    Hooks m_hooks;
    ModelDownload m_download;
    ModelList* m_list;
    DownloadPanel* m_panel;
    QLabel* m_message;
    QPushButton* m_downloadButton;
    QPushButton* m_deleteButton;
    QPushButton* m_openFolderButton;
    QPushButton* m_useButton;
    QPushButton* m_speedButton;
    QString m_keptChecksums;
    bool m_speedCheckRunning = false;
    QPushButton* m_closeButton;
};
