#pragma once

#include "platform/dialogs.h"

#include <QPointer>
#include <QWidget>

// The program's dialogs as Qt Widgets message boxes and file dialogs.
class WidgetDialogs final : public Dialogs {
public:
    explicit WidgetDialogs(QWidget* parent = nullptr);

    // The window the dialogs are modal to; it may come into being after this object.
    void setParentWidget(QWidget* parent);

    void message(const QString& text) override;
    void messageWithDetails(const QString& text, const QString& details) override;
    bool confirm(const QString& caption, const QString& text) override;
    UnsavedChoice askUnsavedChanges(const QString& caption, const QString& text) override;
    int choose(const QString& caption, const QString& text, const QStringList& answers) override;
    bool openFile(FileOpenDialog& dialog) override;
    bool saveFile(FileOpenDialog& dialog) override;
    bool chooseFolder(const QString& caption, QString& folder) override;
    void errorReport(const QString& text) override;

private:
    QPointer<QWidget> m_parent;
};
