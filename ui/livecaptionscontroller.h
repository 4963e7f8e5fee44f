#pragma once

#include "core/captions/captionsetup.h"
#include "core/captions/recordingcaptions.h"
#include "platform/loopbackrequest.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class RecordingWindow;

// Live captions in the recording window: with "Live captions" ticked, a recording that
// starts starts the live recognizer, its samples are captioned into the window's caption
// view, and when it ends the captions are finished and kept beside it as a first draft.
// Closing the window ends the recording, and so the captions; the controller is a child of
// the window, so the recognizer goes with it at the latest. The line under the captions says
// how they are doing, and otherwise how they are cut.
class LiveCaptionsController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveCaptionsController)
public:
    // What live captions are started with at the moment a recording starts.
    using Chooser = std::function<LiveCaptionChoice()>;

    LiveCaptionsController(RecordingWindow* window, Chooser chooser,
                           LoopbackRequestFactory requests, FreePortFinder freePort);
    ~LiveCaptionsController() override;

    // The captions of the recording under way; null when there are none.
    RecordingCaptions* current() const { return m_captions.get(); }

private:
    void recordingStarted(const QString& file);
    void recordingEnded();
    void showStatus(const QString& status);
    void showCutting(const QString& cutting);

    RecordingWindow* m_window;
    Chooser m_chooser;
    LoopbackRequestFactory m_requests;
    FreePortFinder m_freePort;
    std::unique_ptr<RecordingCaptions> m_captions;
    QString m_status;
    QString m_cutting;
};
