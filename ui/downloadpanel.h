#pragma once

#include "core/models/transferrate.h"

#include <QElapsedTimer>
#include <QWidget>

class ModelDownload;
class QLabel;
class QProgressBar;
class QPushButton;

// The progress of one download: a bar, the bytes with speed and time left, and Cancel.
class DownloadPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadPanel)
public:
    explicit DownloadPanel(QWidget* parent = nullptr);

    // Shows the download's progress and cancels it on Cancel.
    void follow(ModelDownload& download);
    // The label under the panel that tells how a download ended; its text can be copied.
    static QLabel* makeMessageLabel(QWidget* parent);

    // A new download of the named model begins.
    void begin(const QString& name);
    void showProgress(qint64 received, qint64 total);
    void showVerifying(qint64 done, qint64 total);

    QProgressBar* bar() const { return m_bar; }
    QLabel* label() const { return m_label; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void cancelClicked();

private:
    void setBar(qint64 done, qint64 total);

    QLabel* m_title;
    QProgressBar* m_bar;
    QLabel* m_label;
    QPushButton* m_cancel;
    QElapsedTimer m_clock;
    TransferRate m_rate;
};
