#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The lower part of a window that runs one job: its progress, a status line that can be
// selected and copied, and Start, Stop and Close. The window connects the buttons and says
// what the job does.
class JobControls final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JobControls)
public:
    explicit JobControls(QWidget* parent);

    // While the job runs only Stop is offered; otherwise Start, when the job can start.
    void setRunning(bool running, bool canStart = true);

    QProgressBar* Progress = nullptr;
    QLabel* LabelStatus = nullptr;
    QPushButton* ButtonStart = nullptr;
    QPushButton* ButtonStop = nullptr;
    QPushButton* ButtonClose = nullptr;
};
