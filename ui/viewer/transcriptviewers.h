#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class Dialogs;
class TranscriptViewer;

// The open viewer windows: a transcript already open is brought to the front instead of
// being opened twice. Each window asks its questions through dialogs of its own, modal to it;
// the windows still open when this goes are closed without asking.
class TranscriptViewers final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptViewers)
public:
    // With dialogs given (tests), every window uses them; otherwise each gets message boxes.
    explicit TranscriptViewers(Dialogs* dialogs = nullptr, QObject* parent = nullptr);
    ~TranscriptViewers() override;

    // Shows a viewer for the transcript (an empty path: an empty viewer); null when the
    // transcript could not be opened, which has been said.
    TranscriptViewer* open(const QString& transcriptPath, const QString& mediaPath = QString());
    QList<TranscriptViewer*> windows() const;

private:
    struct Window;
    Dialogs* m_dialogs;
    std::vector<std::unique_ptr<Window>> m_windows;
};
