#include "ui/viewer/jobcontrols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

JobControls::JobControls(QWidget* parent)
    : QWidget(parent) {
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->setValue(0);
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    LabelStatus->setWordWrap(true);
    LabelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ButtonStart = new QPushButton(QStringLiteral("Start"), this);
    ButtonStart->setObjectName(QStringLiteral("ButtonStart"));
    ButtonStart->setDefault(true);
    ButtonStop = new QPushButton(QStringLiteral("Stop"), this);
    ButtonStop->setObjectName(QStringLiteral("ButtonStop"));
    ButtonClose = new QPushButton(QStringLiteral("Close"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonStart);
    buttons->addWidget(ButtonStop);
    buttons->addWidget(ButtonClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Progress);
    layout->addWidget(LabelStatus);
    layout->addLayout(buttons);
}

void JobControls::setRunning(bool running, bool canStart) {
    ButtonStart->setEnabled(!running && canStart);
    ButtonStop->setEnabled(running);
}
