#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// A line over the segments saying that transcripts changed on disk or were deleted while
// they are open here, with Reload where reading them again is possible.
class DiskNotice final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DiskNotice)
public:
    explicit DiskNotice(QWidget* parent = nullptr);

    // Shows the text, with Reload when canReload.
    void showNotice(const QString& text, bool canReload);
    QString text() const;
    QPushButton* reloadButton() const { return m_reload; }

signals:
    void reloadRequested();

private:
    QLabel* m_label;
    QPushButton* m_reload;
};
