#pragma once

#include "core/models/modeldownload.h"
#include "ui/modellist.h"

#include <QWidget>

class DownloadPanel;
class QLabel;
class QPushButton;
class ModelList;
class ModelsFolder;
class QTreeWidget;

// Shown at a start without any speech model: explains that one is needed, offers the
// catalogue's models with Base preselected, and downloads the chosen one.
class FirstStartWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirstStartWindow)
public:
    FirstStartWindow(ModelsFolder& folder, HttpTransferFactory transfers,
                     QWidget* parent = nullptr);

    ModelDownload& download() { return m_download; }
    ModelList* modelList() const { return m_list; }
    QPushButton* downloadButton() const { return m_downloadButton; }
    QPushButton* quitButton() const { return m_quitButton; }
    DownloadPanel* panel() const { return m_panel; }
    QLabel* messageLabel() const { return m_message; }

signals:
    // The chosen model is in place and checked.
    void modelReady();
    // Quit, or the window was closed: the start cannot go on.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void startDownload();
    void downloadFinished(ModelDownload::Result result, const QString& message);
    void setDownloading(bool downloading);

    ModelsFolder& m_folder;
    ModelDownload m_download;
    ModelList* m_list;
    DownloadPanel* m_panel;
    QLabel* m_message;
    QPushButton* m_downloadButton;
    QPushButton* m_quitButton;
    bool m_done = false;
};
