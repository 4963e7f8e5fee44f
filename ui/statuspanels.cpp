#include "ui/statuspanels.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

StatusPanels::StatusPanels(QWidget* parent)
    : QWidget(parent) {
    for (int i = 0; i < kPanelCount; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        m_panels[i]->setContentsMargins(4, 0, 4, 0);
        m_panels[i]->setObjectName(QStringLiteral("StatusBarPanel%1").arg(i + 1));
    }
    m_progress = new QProgressBar(m_panels[0]);
    m_progress->setObjectName(QStringLiteral("TranscriptionProgress"));
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(true);
    m_progress->hide();
    m_pause = new QToolButton(m_panels[0]);
    m_pause->setObjectName(QStringLiteral("ButtonPause"));
    m_pause->setText(QStringLiteral("Pause"));
    m_pause->setToolTip(QStringLiteral("Pause or resume the transcription (Ctrl+P)"));
    m_pause->setCheckable(true);
    m_pause->hide();
    layoutPanels();
}

QString StatusPanels::panelText(int index) const {
    return m_texts[index];
}

void StatusPanels::setPanelText(int index, const QString& text) {
    m_texts[index] = text;
    showText(index);
}

void StatusPanels::showText(int index) {
    QLabel* panel = m_panels[index];
    const int room = qMax(0, panel->contentsRect().width());
    const QString shown = panel->fontMetrics().elidedText(m_texts[index], Qt::ElideRight, room);
    panel->setText(shown);
    panel->setToolTip(shown == m_texts[index] ? QString() : m_texts[index]);
}

void StatusPanels::setPanelWidth(int index, int width) {
    width = qMax(0, width);
    if (m_widths[index] == width)
        return;
    m_widths[index] = width;
    layoutPanels();
}

void StatusPanels::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanels();
}

void StatusPanels::layoutPanels() {
    int x = 0;
    for (int i = 0; i < kPanelCount; ++i) {
        m_panels[i]->setGeometry(x, 0, m_widths[i], height());
        showText(i);
        x += m_widths[i];
    }
    // The progress bar sits at the right end of the first panel, leaving room for its text.
    const int barWidth = qMin(160, m_widths[0] / 2);
    m_progress->setGeometry(m_widths[0] - barWidth - 4, 4, barWidth, qMax(0, height() - 8));
    const int pauseWidth = qMax(m_pause->sizeHint().width(), 64);
    m_pause->setGeometry(m_progress->x() - pauseWidth - 4, 2, pauseWidth, qMax(0, height() - 4));
}
