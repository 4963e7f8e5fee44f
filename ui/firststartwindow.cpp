/*
 * Lets the user fetch a first speech model and reports the outcome by one of two signals.
 * startDownload() hands the selected model to m_download, whose progress the panel follows and
 * whose end arrives in downloadFinished(). A saved model leads to modelReady(), a failure to a
 * message and another try, and closing the window before that to quitRequested(). m_done records
 * that one of the two signals has been decided on.
 */
#include "ui/firststartwindow.h"

#include "core/models/downloadablemodels.h"
#include "core/models/modelsfolder.h"
#include "ui/downloadpanel.h"
#include "ui/modellist.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FirstStartWindow::FirstStartWindow(ModelsFolder& folder, HttpTransferFactory transfers,
                                   QWidget* parent)
    : QWidget(parent)
    , m_folder(folder)
    , m_download(std::move(transfers))
    , m_list(new ModelList(false, {}, this))
    , m_panel(new DownloadPanel(this))
    , m_message(DownloadPanel::makeMessageLabel(this))
    , m_downloadButton(new QPushButton(QStringLiteral("Download"), this))
    , m_quitButton(new QPushButton(QStringLiteral("Quit"), this)) {
    setObjectName(QStringLiteral("FirstStartWindow"));
    setWindowTitle(QStringLiteral("Varundo: a speech model is needed"));
    auto* heading = new QLabel(QStringLiteral("<b>Varundo needs a speech model</b>"), this);
    auto* text = new QLabel(
        QStringLiteral("Varundo recognises speech with a Whisper model, and there is none in "
                       "its models folder %1 yet. Choose one to download; Base is a good start. "
                       "Larger models are more accurate but slower. Models whose name ends in "
                       ".en know English only. More models can be added or removed later with "
                       "\"Models\u2026\" in the main window.")
            .arg(m_folder.path()),
        this);
    text->setWordWrap(true);
    m_panel->hide();
    m_downloadButton->setObjectName(QStringLiteral("ButtonDownload"));
    m_downloadButton->setDefault(true);
    m_quitButton->setObjectName(QStringLiteral("ButtonQuit"));
    // The preselection is skipped if the list has no such entry.
    if (QTreeWidgetItem* base = m_list->itemFor(QStringLiteral("ggml-base.bin")))
        m_list->setCurrentItem(base);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_downloadButton, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_quitButton, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_panel);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
    resize(640, 460);

    connect(m_downloadButton, &QPushButton::clicked, this, &FirstStartWindow::startDownload);
    // A double click starts the download as the button does; startDownload() itself ignores it
    // while one is running.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &FirstStartWindow::startDownload);
    // Quit goes through close(), so that the button and the window's own closing share
    // closeEvent().
    connect(m_quitButton, &QPushButton::clicked, this, &QWidget::close);
    m_panel->follow(m_download);
    connect(&m_download, &ModelDownload::finished, this, &FirstStartWindow::downloadFinished);
}

void FirstStartWindow::startDownload() {
    const DownloadableModel* model = m_list->currentModel();
    if (!model || m_download.isRunning())
        return;
    // A model put there meanwhile by other means, such as the administrator's command.
    if (m_folder.anySpeechModel()) {
        // Set before the signal, so that a receiver that closes the window does not set off
        // quitRequested() in closeEvent().
        m_done = true;
        emit modelReady();
        return;
    }
    m_message->hide();
    m_panel->begin(model->name);
    setDownloading(true);
    m_download.start(m_folder.path(), *model);
}

void FirstStartWindow::downloadFinished(ModelDownload::Result result, const QString& message) {
    setDownloading(false);
    if (result == ModelDownload::Result::Saved) {
        // The folder announces its new file before modelReady(), so that listeners of the folder
        // know of the model by the time the start goes on.
        m_folder.notifyChanged();
        m_done = true;
        emit modelReady();
        return;
    }
    m_message->setText(message);
    m_message->show();
    // Another try resumes what has arrived, or starts again after a damaged file.
    m_downloadButton->setText(QStringLiteral("Retry"));
}

// The list is locked during a download, so the selected entry stays the one being fetched.
void FirstStartWindow::setDownloading(bool downloading) {
    m_panel->setVisible(downloading);
    m_list->setEnabled(!downloading);
    m_downloadButton->setEnabled(!downloading);
}

void FirstStartWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (m_done)
        return;
    // Set before cancelling and signalling, so that a further close event does not ask to quit a
    // second time.
    m_done = true;
    m_download.cancel();
    emit quitRequested();
}
