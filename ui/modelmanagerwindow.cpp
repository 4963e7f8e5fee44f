#include "ui/modelmanagerwindow.h"

#include "core/models/downloadablemodels.h"
#include "core/models/downloadrules.h"
#include "core/models/keptchecksums.h"
#include "core/models/modelsfolder.h"
#include "ui/downloadpanel.h"
#include "ui/modellist.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kStateColumn = ModelList::kFirstExtraColumn;
constexpr int kSpeedColumn = ModelList::kFirstExtraColumn + 1;

QString speedCheckText() {
    return QStringLiteral("How fast here?");
}
} // namespace

ModelManagerWindow::ModelManagerWindow(ModelsFolder& folder, HttpTransferFactory transfers,
                                       Dialogs& dialogs, Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_folder(folder)
    , m_dialogs(dialogs)
    , m_hooks(std::move(hooks))
    , m_download(std::move(transfers))
    , m_list(new ModelList(true, {QStringLiteral("State"), QStringLiteral("Speed here")}, this))
    , m_panel(new DownloadPanel(this))
    , m_message(DownloadPanel::makeMessageLabel(this))
    , m_downloadButton(new QPushButton(QStringLiteral("Download"), this))
    , m_deleteButton(new QPushButton(QStringLiteral("Delete\u2026"), this))
    , m_openFolderButton(new QPushButton(QStringLiteral("Open folder"), this))
    , m_useButton(new QPushButton(QStringLiteral("Use this model"), this))
    , m_speedButton(new QPushButton(speedCheckText(), this))
    , m_closeButton(new QPushButton(QStringLiteral("Close"), this)) {
    setObjectName(QStringLiteral("ModelManagerWindow"));
    setWindowTitle(QStringLiteral("Models"));
    auto* folderLabel = new QLabel(QStringLiteral("Models folder: %1").arg(m_folder.path()), this);
    folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_panel->hide();
    m_downloadButton->setObjectName(QStringLiteral("ButtonDownload"));
    m_deleteButton->setObjectName(QStringLiteral("ButtonDelete"));
    m_openFolderButton->setObjectName(QStringLiteral("ButtonOpenFolder"));
    m_useButton->setObjectName(QStringLiteral("ButtonUseModel"));
    m_speedButton->setObjectName(QStringLiteral("ButtonSpeedCheck"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_downloadButton);
    buttons->addWidget(m_deleteButton);
    buttons->addWidget(m_useButton);
    buttons->addWidget(m_speedButton);
    buttons->addWidget(m_openFolderButton);
    buttons->addStretch(1);
    buttons->addWidget(m_closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(folderLabel);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_panel);
    layout->addWidget(m_message);
    layout->addLayout(buttons);
    resize(960, 520);

    connect(m_list, &QTreeWidget::currentItemChanged, this, &ModelManagerWindow::updateButtons);
    connect(m_downloadButton, &QPushButton::clicked, this, &ModelManagerWindow::startDownload);
    connect(m_deleteButton, &QPushButton::clicked, this, &ModelManagerWindow::deleteModel);
    connect(m_useButton, &QPushButton::clicked, this, &ModelManagerWindow::useModel);
    connect(m_speedButton, &QPushButton::clicked, this, [this] {
        if (m_hooks.speedCheck)
            m_hooks.speedCheck();
    });
    connect(m_openFolderButton, &QPushButton::clicked, this, [this] {
        if (m_hooks.openFolder)
            m_hooks.openFolder(m_folder.path());
    });
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    m_panel->follow(m_download);
    connect(&m_download, &ModelDownload::finished, this, &ModelManagerWindow::downloadFinished);
    connect(&m_folder, &ModelsFolder::changed, this, &ModelManagerWindow::refresh);
    m_list->setCurrentItem(m_list->topLevelItem(0));
    // Models deleted or put there by other means show as they are.
    m_folder.watch();
    refresh();
}

void ModelManagerWindow::refresh() {
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        const DownloadableModel* model = ModelList::modelOf(item);
        const std::optional<qint64> size = m_folder.sizeOf(model->fileName);
        const std::optional<qint64> part = m_folder.partSizeOf(model->fileName);
        QString state;
        if (m_download.isRunning() && m_download.model().fileName == model->fileName)
            state = QStringLiteral("downloading");
        else if (size)
            state = QStringLiteral("on disk, %1").arg(downloadrules::formatBytes(*size));
        else if (part)
            state = QStringLiteral("not downloaded (%1 arrived, resumes)")
                        .arg(downloadrules::formatBytes(*part));
        else
            state = QStringLiteral("not downloaded");
        QString tooltip;
        const QString note = checksumNote(*model, &tooltip);
        if (!note.isEmpty())
            state += QStringLiteral("; ") + note;
        item->setText(kStateColumn, state);
        item->setToolTip(kStateColumn, tooltip);
        if (model->speechModel && m_hooks.speedHere)
            item->setText(kSpeedColumn, m_hooks.speedHere(m_folder.pathOf(model->fileName)));
    }
    updateButtons();
}

void ModelManagerWindow::setKeptChecksums(const QString& file) {
    m_keptChecksums = file;
    m_download.setKeptChecksums(file);
    refresh();
}

QString ModelManagerWindow::checksumNote(const DownloadableModel& model, QString* tooltip) const {
    const LoadedChecksums published = loadChecksums();
    const KeptChecksums kept(m_keptChecksums);
    switch (checksumSource(published.table, kept, model.fileName)) {
    case ChecksumSource::Published:
        return {};
    case ChecksumSource::Kept: {
        const QString hex = QString::fromLatin1(kept.find(model.fileName));
        *tooltip =
            QStringLiteral("SHA-256 of the first download, which later ones must match: ") + hex;
        return QStringLiteral("checksum not published, SHA-256 %1\u2026 kept").arg(hex.left(12));
    }
    case ChecksumSource::None:
        break;
    }
    return QStringLiteral("checksum not published");
}

void ModelManagerWindow::showSpeedCheck(const QString& text, bool running) {
    m_speedCheckRunning = running;
    m_speedButton->setText(running ? QStringLiteral("Stop the check") : speedCheckText());
    if (!text.isEmpty() || !running)
        showMessage(text);
    refresh();
}

void ModelManagerWindow::useModel() {
    const DownloadableModel* model = m_list->currentModel();
    if (!model || !model->speechModel || !m_hooks.use)
        return;
    if (!m_folder.contains(model->fileName))
        return;
    m_hooks.use(*model, m_folder.pathOf(model->fileName));
    showMessage(model->further
                    ? QStringLiteral("%1 is now the main window's custom model.").arg(model->name)
                    : QStringLiteral("%1 is now chosen in the main window.").arg(model->name));
}

void ModelManagerWindow::updateButtons() {
    const DownloadableModel* model = m_list->currentModel();
    const bool present = model && m_folder.contains(model->fileName);
    const bool busy = m_download.isRunning();
    m_downloadButton->setEnabled(model && !present && !busy);
    m_deleteButton->setEnabled(present && !busy);
    m_useButton->setEnabled(present && model->speechModel && m_hooks.use);
    m_speedButton->setEnabled(m_speedCheckRunning || bool(m_hooks.speedCheck));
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
    if (m_folder.contains(model->fileName)) {
        m_folder.notifyChanged();
        return;
    }
    auto unpublished = ModelDownload::Unpublished::Refuse;
    if (checksumSource(loadChecksums().table, KeptChecksums(m_keptChecksums), model->fileName) ==
        ChecksumSource::None) {
        if (!m_dialogs.confirm(QStringLiteral("Checksum not published"),
                               downloadmessages::unpublishedQuestion(model->fileName)))
            return;
        unpublished = ModelDownload::Unpublished::Accept;
    }
    m_panel->begin(model->name);
    m_panel->show();
    m_download.start(m_folder.path(), *model, unpublished);
    refresh();
}

void ModelManagerWindow::downloadFinished(ModelDownload::Result result, const QString& message) {
    m_panel->hide();
    const QString fileName = m_download.model().fileName;
    if (result != ModelDownload::Result::Saved || !message.isEmpty())
        showMessage(message);
    else if (!m_download.keptChecksum().isEmpty())
        showMessage(downloadmessages::unpublishedSaved(fileName, m_download.keptChecksum(),
                                                       m_download.keepError()));
    else
        showMessage(QStringLiteral("%1 has been downloaded and checked.").arg(fileName));
    if (result == ModelDownload::Result::Saved)
        m_folder.notifyChanged();
    else
        refresh();
}

bool ModelManagerWindow::refuseInUse(const QString& fileName) {
    if (!m_folder.isInUse(fileName))
        return false;
    showMessage(QStringLiteral("%1 is in use by the running transcription; it can be deleted "
                               "once that has ended.")
                    .arg(fileName));
    return true;
}

void ModelManagerWindow::deleteModel() {
    const DownloadableModel* model = m_list->currentModel();
    if (!model)
        return;
    if (refuseInUse(model->fileName))
        return;
    // Gone meanwhile by other means, before the watch has told.
    if (!m_folder.contains(model->fileName)) {
        showMessage(QStringLiteral("%1 is no longer in the models folder.").arg(model->fileName));
        m_folder.notifyChanged();
        return;
    }
    const QString size = downloadrules::formatBytes(m_folder.sizeOf(model->fileName).value_or(0));
    if (!m_dialogs.confirm(QStringLiteral("Delete model"),
                           QStringLiteral("Delete the model %1 (%2) from %3?")
                               .arg(model->fileName, size, m_folder.path())))
        return;
    // The question gave the user time: a transcription may have begun meanwhile.
    if (refuseInUse(model->fileName))
        return;
    // The folder tells every window of the change, this one included.
    const ModelsFolder::Removal removal = m_folder.remove(model->fileName);
    if (removal == ModelsFolder::Removal::InUse)
        refuseInUse(model->fileName);
    else
        showMessage(
            removal == ModelsFolder::Removal::Failed
                ? QStringLiteral("%1 could not be deleted.").arg(m_folder.pathOf(model->fileName))
                : QString());
}

void ModelManagerWindow::closeEvent(QCloseEvent* event) {
    // Closing the window, or the program, ends a running download; its .part stays.
    m_download.cancel();
    m_panel->hide();
    event->accept();
}
