#include "ui/viewer/findbar.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

FindBar::FindBar(QWidget* parent)
    : QWidget(parent)
    , m_find(new QLineEdit(this))
    , m_replace(new QLineEdit(this))
    , m_matchCase(new QCheckBox(QStringLiteral("Match case"), this))
    , m_replaceOne(new QPushButton(QStringLiteral("Replace"), this))
    , m_replaceAll(new QPushButton(QStringLiteral("Replace all"), this))
    , m_result(new QLabel(this)) {
    m_find->setObjectName(QStringLiteral("EditFind"));
    m_find->setPlaceholderText(QStringLiteral("Find"));
    m_find->setClearButtonEnabled(true);
    m_replace->setObjectName(QStringLiteral("EditReplace"));
    m_replace->setPlaceholderText(QStringLiteral("Replace with"));
    auto* next = new QPushButton(QStringLiteral("Next"), this);
    auto* previous = new QPushButton(QStringLiteral("Previous"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    next->setToolTip(QStringLiteral("Find the next match (Enter, F3)"));
    previous->setToolTip(QStringLiteral("Find the previous match (Shift+Enter, Shift+F3)"));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_find, 0, 0);
    layout->addWidget(next, 0, 1);
    layout->addWidget(previous, 0, 2);
    layout->addWidget(m_matchCase, 0, 3);
    layout->addWidget(close, 0, 4);
    layout->addWidget(m_replace, 1, 0);
    layout->addWidget(m_replaceOne, 1, 1);
    layout->addWidget(m_replaceAll, 1, 2);
    layout->addWidget(m_result, 1, 3, 1, 2);
    layout->setColumnStretch(0, 1);

    connect(next, &QPushButton::clicked, this, [this] { emit findRequested(false); });
    connect(previous, &QPushButton::clicked, this, [this] { emit findRequested(true); });
    connect(m_find, &QLineEdit::returnPressed, this, [this] { emit findRequested(false); });
    connect(m_replace, &QLineEdit::returnPressed, this, &FindBar::replaceRequested);
    connect(m_replaceOne, &QPushButton::clicked, this, &FindBar::replaceRequested);
    connect(m_replaceAll, &QPushButton::clicked, this, &FindBar::replaceAllRequested);
    connect(close, &QPushButton::clicked, this, [this] {
        hide();
        emit closed();
    });
}

QString FindBar::needle() const {
    return m_find->text();
}

QString FindBar::replacement() const {
    return m_replace->text();
}

Qt::CaseSensitivity FindBar::sensitivity() const {
    return m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

void FindBar::setResult(const QString& text) {
    m_result->setText(text);
}

void FindBar::open() {
    show();
    m_find->setFocus(Qt::ShortcutFocusReason);
    m_find->selectAll();
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        emit closed();
        return;
    }
    if (event->key() == Qt::Key_F3) {
        emit findRequested(event->modifiers().testFlag(Qt::ShiftModifier));
        return;
    }
    QWidget::keyPressEvent(event);
}
