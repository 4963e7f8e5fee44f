#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;

// A status bar of three panels of set widths, left to right; the first also holds the
// progress bar of a running transcription and, left of it, the toggle that pauses it. A text
// longer than its panel is cut with "…" and shown whole in the panel's tooltip.
class StatusPanels final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusPanels)
public:
    explicit StatusPanels(QWidget* parent = nullptr);

    static constexpr int kPanelCount = 3;

    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);
    int panelWidth(int index) const { return m_widths[index]; }
    void setPanelWidth(int index, int width);
    QLabel* panel(int index) const { return m_panels[index]; }
    QProgressBar* progressBar() const { return m_progress; }
    QToolButton* pauseButton() const { return m_pause; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPanels();
    void showText(int index);

    QLabel* m_panels[kPanelCount] = {};
    QString m_texts[kPanelCount];
    int m_widths[kPanelCount] = {350, 250, 180};
    QProgressBar* m_progress = nullptr;
    QToolButton* m_pause = nullptr;
};
