/*
 * Shows one download as a bar, a line of text and a Cancel button. begin() resets the panel for a
 * new download; after that the signals connected by follow() drive showProgress() and
 * showVerifying(), which share the bar. The speed comes from m_rate, fed with the time since
 * begin() and the bytes received.
 */
#include "ui/downloadpanel.h"

#include "core/models/downloadrules.h"
#include "core/models/modeldownload.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

DownloadPanel::DownloadPanel(QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(this))
    , m_bar(new QProgressBar(this))
    , m_label(new QLabel(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("DownloadPanel"));
    m_bar->setObjectName(QStringLiteral("DownloadProgress"));
    m_label->setObjectName(QStringLiteral("DownloadProgressText"));
    m_cancel->setObjectName(QStringLiteral("ButtonCancelDownload"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_title, 0, 0, 1, 2);
    grid->addWidget(m_bar, 1, 0);
    grid->addWidget(m_cancel, 1, 1);
    grid->addWidget(m_label, 2, 0, 1, 2);
    connect(m_cancel, &QPushButton::clicked, this, &DownloadPanel::cancelClicked);
}

// Call it once for a download object: a second call would connect the same signals again.
void DownloadPanel::follow(ModelDownload& download) {
    connect(this, &DownloadPanel::cancelClicked, &download, &ModelDownload::cancel);
    connect(&download, &ModelDownload::progress, this, &DownloadPanel::showProgress);
    connect(&download, &ModelDownload::verifying, this, &DownloadPanel::showVerifying);
}

QLabel* DownloadPanel::makeMessageLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("DownloadMessage"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->hide();
    return label;
}

void DownloadPanel::begin(const QString& name) {
    m_title->setText(QStringLiteral("Downloading %1").arg(name));
    // A range of 0 to 0 makes Qt show a busy bar, as nothing is known of the size yet.
    m_bar->setRange(0, 0);
    m_label->setText(QStringLiteral("Connecting\u2026"));
    m_cancel->setEnabled(true);
    // Rate and clock restart together, since the samples are timed from this moment.
    m_rate.reset();
    m_clock.start();
}

void DownloadPanel::setBar(qint64 done, qint64 total) {
    // Without a known size the bar stays busy, which also avoids a division by zero below.
    if (total <= 0) {
        m_bar->setRange(0, 0);
        return;
    }
    // Per mille: a bar's range is an int, a model's size may not be.
    m_bar->setRange(0, 1000);
    // For example, 150 of 600 bytes gives 250 of 1000; the product is computed in 64 bits and
    // narrowed afterwards.
    m_bar->setValue(int(done * 1000 / total));
}

void DownloadPanel::showProgress(qint64 received, qint64 total) {
    m_rate.add(m_clock.elapsed(), received);
    setBar(received, total);
    m_label->setText(downloadrules::progressText(received, total, m_rate.bytesPerSecond()));
}

void DownloadPanel::showVerifying(qint64 done, qint64 total) {
    setBar(done, total);
    m_label->setText(QStringLiteral("Checking the file: %1 of %2")
                         .arg(downloadrules::formatBytes(done), downloadrules::formatBytes(total)));
}
