#include "ui/viewer/transcriptviewers.h"

#include "platform/widgets/widgetdialogs.h"
#include "platform/widgets/windowplacement.h"
#include "ui/viewer/transcriptviewer.h"

#include <QFileInfo>

struct TranscriptViewers::Window {
    std::unique_ptr<WidgetDialogs> dialogs;
    QPointer<TranscriptViewer> viewer;
};

TranscriptViewers::TranscriptViewers(Dialogs* dialogs, QObject* parent)
    : QObject(parent)
    , m_dialogs(dialogs) {}

TranscriptViewers::~TranscriptViewers() {
    for (const auto& window : m_windows)
        delete window->viewer.data();
}

QList<TranscriptViewer*> TranscriptViewers::windows() const {
    QList<TranscriptViewer*> open;
    for (const auto& window : m_windows)
        if (window->viewer)
            open << window->viewer.data();
    return open;
}

TranscriptViewer* TranscriptViewers::open(const QString& transcriptPath, const QString& mediaPath) {
    // Windows closed meanwhile are gone; their dialogs go with them.
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                   [](const auto& window) { return window->viewer.isNull(); }),
                    m_windows.end());
    const QString wanted = QFileInfo(transcriptPath).absoluteFilePath();
    for (TranscriptViewer* viewer : windows()) {
        if (!transcriptPath.isEmpty() && viewer->transcripts().contains(wanted)) {
            viewer->show();
            viewer->raise();
            viewer->activateWindow();
            return viewer;
        }
    }
    auto window = std::make_unique<Window>();
    if (!m_dialogs)
        window->dialogs = std::make_unique<WidgetDialogs>();
    Dialogs& dialogs = m_dialogs ? *m_dialogs : *window->dialogs;
    auto* viewer = new TranscriptViewer(dialogs);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    if (window->dialogs)
        window->dialogs->setParentWidget(viewer);
    window->viewer = viewer;
    if (!transcriptPath.isEmpty() && !viewer->openTranscript(transcriptPath, mediaPath)) {
        delete viewer;
        return nullptr;
    }
    // Over the window that asked for it (the main window), else in the middle of the screen.
    windowplacement::place(viewer, qobject_cast<const QWidget*>(parent()));
    viewer->show();
    m_windows.push_back(std::move(window));
    return viewer;
}
