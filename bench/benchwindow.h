#pragma once

#include "app/startup.h"
#include "scripteddialogs.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAbstractButton;

// The real window, started in this process the way the program starts it, and driven the
// way a user drives it: the open dialog answers with the media file, buttons are clicked
// with the mouse, and every next step waits for the window to say its job has ended.
class BenchWindow final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BenchWindow)
public:
    BenchWindow(const QString& appFolder, const QString& settingsFile);
    ~BenchWindow() override;

    // Starts and shows the window and picks Tiny.en, English and all three transcripts.
    void start();
    TFormWhisper& form() { return *m_windows->main; }
    // Ticks or unticks all three transcript formats.
    void setTranscripts(bool wanted);

    // Each calls done once the window's job has ended, from inside the window's own
    // handler; the caller goes back to the event loop before it clicks again.
    void load(const QString& mediaFile, std::function<void()> done);
    void transcribe(std::function<void()> done);
    void stop();

    // The outcome the last transcription showed in the status bar.
    QString statusText() const;
    // Dialogs the window showed although the benchmark did not expect them.
    void checkNoDialogs() const;

    static void click(QAbstractButton* button);
    // The transcripts and the raw log of a media file, as the window names them for English.
    static QString transcriptBase(const QString& mediaFile);
    // Removes them, so that no run finds the last one's and asks before it overwrites them.
    static void removeTranscripts(const QString& mediaFile);

private:
    void afterJob(std::function<void()> then);

    StartupOptions m_options;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<VarundoWindows> m_windows;
};
