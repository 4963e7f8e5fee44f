#include "ui/modelmanagerwindow.h"

#include "core/models/downloadablemodels.h"
#include "core/models/downloadrules.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "ui/downloadpanel.h"
#include "ui/modellist.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kStateColumn = 4;
}

ModelManagerWindow::ModelManagerWindow(QString modelsDir, HttpTransferFactory transfers,
                                       Dialogs& dialogs, Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_modelsDir(std::move(modelsDir))
    , m_dialogs(dialogs)
    , m_hooks(std::move(hooks))
    , m_download(std::move(transfers))
    , m_list(new ModelList(true, QStringLiteral("State"), this))
    , m_panel(new DownloadPanel(this))
    , m_message(DownloadPanel::makeMessageLabel(this))
    , m_downloadButton(new QPushButton(QStringLiteral("Download"), this))
    , m_deleteButton(new QPushButton(QStringLiteral("Delete\u2026"), this))
    , m_openFolderButton(new QPushButton(QStringLiteral("Open folder"), this))
    , m_closeButton(new QPushButton(QStringLiteral("Close"), this)) {
    setObjectName(QStringLiteral("ModelManagerWindow"));
    setWindowTitle(QStringLiteral("Models"));
    auto* folder = new QLabel(QStringLiteral("Models folder: %1").arg(m_modelsDir), this);
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_panel->hide();
    m_downloadButton->setObjectName(QStringLiteral("ButtonDownload"));
    m_deleteButton->setObjectName(QStringLiteral("ButtonDelete"));
    m_openFolderButton->setObjectName(QStringLiteral("ButtonOpenFolder"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_downloadButton);
    buttons->addWidget(m_deleteButton);
    buttons->addWidget(m_openFolderButton);
    buttons->addStretch(1);
    buttons->addWidget(m_closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(folder);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_panel);
    layout->addWidget(m_message);
    layout->addLayout(buttons);
    resize(760, 420);

    connect(m_list, &QTreeWidget::currentItemChanged, this, &ModelManagerWindow::updateButtons);
    connect(m_downloadButton, &QPushButton::clicked, this, &ModelManagerWindow::startDownload);
    connect(m_deleteButton, &QPushButton::clicked, this, &ModelManagerWindow::deleteModel);
    connect(m_openFolderButton, &QPushButton::clicked, this, [this] {
        if (m_hooks.openFolder)
            m_hooks.openFolder(m_modelsDir);
    });
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    m_panel->follow(m_download);
    connect(&m_download, &ModelDownload::finished, this, &ModelManagerWindow::downloadFinished);
    m_list->setCurrentItem(m_list->topLevelItem(0));
    connect(&m_watch, &FileWatch::changed, this, [this] {
        refresh();
        emit modelsChanged();
    });
    m_watch.watch({}, {m_modelsDir});
    refresh();
}

QString ModelManagerWindow::pathOf(const QString& fileName) const {
    return paths::join(m_modelsDir, fileName);
}

void ModelManagerWindow::refresh() {
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        const DownloadableModel* model = ModelList::modelOf(item);
        const QFileInfo file(pathOf(model->fileName));
        const QFileInfo part(pathOf(model->fileName + QStringLiteral(".part")));
        QString state;
        if (m_download.isRunning() && m_download.model().fileName == model->fileName)
            state = QStringLiteral("downloading");
        else if (file.isFile())
            state = QStringLiteral("on disk, %1").arg(downloadrules::formatBytes(file.size()));
        else if (part.isFile())
            state = QStringLiteral("not downloaded (%1 arrived, resumes)")
                        .arg(downloadrules::formatBytes(part.size()));
        else
            state = QStringLiteral("not downloaded");
        item->setText(kStateColumn, state);
    }
    updateButtons();
}

void ModelManagerWindow::updateButtons() {
    const DownloadableModel* model = m_list->currentModel();
    const bool present = model && filesystem::fileExists(pathOf(model->fileName));
    const bool busy = m_download.isRunning();
    m_downloadButton->setEnabled(model && !present && !busy);
    m_deleteButton->setEnabled(present && !busy);
}

void ModelManagerWindow::showMessage(const QString& text) {
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

void ModelManagerWindow::startDownload() {
    const DownloadableModel* model = m_list->currentModel();
    if (!model || m_download.isRunning())
        return;
    showMessage(QString());
    // Put there meanwhile by other means, such as the administrator's command.
    if (filesystem::fileExists(pathOf(model->fileName))) {
        refresh();
        emit modelsChanged();
        return;
    }
    m_panel->begin(model->name);
    m_panel->show();
    m_download.start(m_modelsDir, *model);
    refresh();
}

void ModelManagerWindow::downloadFinished(ModelDownload::Result result, const QString& message) {
    m_panel->hide();
    showMessage(
        result == ModelDownload::Result::Saved && message.isEmpty()
            ? QStringLiteral("%1 has been downloaded and checked.").arg(m_download.model().fileName)
            : message);
    refresh();
    if (result == ModelDownload::Result::Saved)
        emit modelsChanged();
}

bool ModelManagerWindow::refuseInUse(const QString& path) {
    if (!m_hooks.inUse || !m_hooks.inUse(path))
        return false;
    showMessage(QStringLiteral("%1 is in use by the running transcription; it can be deleted "
                               "once that has ended.")
                    .arg(paths::fileName(path)));
    return true;
}

void ModelManagerWindow::deleteModel() {
    const DownloadableModel* model = m_list->currentModel();
    if (!model)
        return;
    const QString path = pathOf(model->fileName);
    if (refuseInUse(path))
        return;
    // Gone meanwhile by other means, before the watch has told.
    if (!filesystem::fileExists(path)) {
        showMessage(QStringLiteral("%1 is no longer in the models folder.").arg(model->fileName));
        refresh();
        emit modelsChanged();
        return;
    }
    const QString size = downloadrules::formatBytes(QFileInfo(path).size());
    if (!m_dialogs.confirm(QStringLiteral("Delete model"),
                           QStringLiteral("Delete the model %1 (%2) from %3?")
                               .arg(model->fileName, size, m_modelsDir)))
        return;
    // The question gave the user time: a transcription may have begun meanwhile.
    if (refuseInUse(path))
        return;
    if (!filesystem::deleteFile(path))
        showMessage(QStringLiteral("%1 could not be deleted.").arg(path));
    else
        showMessage(QString());
    refresh();
    emit modelsChanged();
}

void ModelManagerWindow::closeEvent(QCloseEvent* event) {
    // Closing the window, or the program, ends a running download; its .part stays.
    m_download.cancel();
    m_panel->hide();
    event->accept();
}
