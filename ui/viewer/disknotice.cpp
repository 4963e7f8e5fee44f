#include "ui/viewer/disknotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

DiskNotice::DiskNotice(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_reload(new QPushButton(QStringLiteral("Reload"), this)) {
    setObjectName(QStringLiteral("DiskNotice"));
    m_label->setObjectName(QStringLiteral("LabelDiskNotice"));
    m_label->setWordWrap(true);
    m_reload->setObjectName(QStringLiteral("ButtonReload"));
    m_reload->setToolTip(QStringLiteral("Read the transcripts from disk again"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_reload);
    connect(m_reload, &QPushButton::clicked, this, &DiskNotice::reloadRequested);
    hide();
}

void DiskNotice::showNotice(const QString& text, bool canReload) {
    m_label->setText(text);
    m_reload->setVisible(canReload);
    setVisible(!text.isEmpty());
}

QString DiskNotice::text() const {
    return m_label->text();
}
