#include "ui/formwhisper.h"

#include "platform/lineends.h"
#include "ui/formabout.h"
#include "ui/logpanel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextCursor>

void TFormWhisper::ButtonClearClick() {
    MemoLog->clearLog();
}

void TFormWhisper::ButtonCopyToClipboardClick() {
    const QString text = MemoLog->text();
    if (!text.isEmpty()) {
        MemoLog->selectAll();
        QGuiApplication::clipboard()->setText(withNativeLineEnds(text));
    }
    QTextCursor cursor = MemoLog->textCursor();
    cursor.movePosition(QTextCursor::End);
    MemoLog->setTextCursor(cursor);
    MemoLog->ensureCursorVisible();
}

void TFormWhisper::ButtonAboutClick() {
    if (m_about)
        m_about->showOver(this);
}
