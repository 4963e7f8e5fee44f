#pragma once

#include <QObject>

// Watches a starting program for the first frame of its first window. Once that frame has
// been painted, and after the program has then idled for a while, it prints
//   shown_ns=<monotonic clock when the frame was done> peak_kb=<VmHWM> resident_kb=<VmRSS>
//   devices_ns=<when the graphics devices were known, 0 for never>
// on standard output and ends the program. Install it before any window is shown.
class FirstFrameProbe final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirstFrameProbe)
public:
    explicit FirstFrameProbe(int idleMs, QObject* parent = nullptr);
    // The program has learnt its graphics devices now.
    void devicesKnown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void framePainted();
    void report();

    int m_idleMs;
    bool m_seen = false;
    qint64 m_shownNs = 0;
    qint64 m_devicesNs = 0;
};
