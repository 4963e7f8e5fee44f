#include "platform/widgets/widgetdialogs.h"

#include "platform/filefilter.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

QString boxTitle() {
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral(VARUNDO_PRODUCT_NAME) : name;
}

} // namespace

WidgetDialogs::WidgetDialogs(QWidget* parent)
    : m_parent(parent) {}

void WidgetDialogs::setParentWidget(QWidget* parent) {
    m_parent = parent;
}

void WidgetDialogs::message(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, boxTitle(), text, QMessageBox::Ok, m_parent);
    box.exec();
}

void WidgetDialogs::messageWithDetails(const QString& text, const QString& details) {
    QMessageBox box(QMessageBox::NoIcon, boxTitle(), text, QMessageBox::Ok, m_parent);
    box.setInformativeText(details);
    box.exec();
}

bool WidgetDialogs::confirm(const QString& caption, const QString& text) {
    const auto answer = QMessageBox::question(m_parent, caption, text,
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return answer != QMessageBox::No;
}

UnsavedChoice WidgetDialogs::askUnsavedChanges(const QString& caption, const QString& text) {
    const auto answer = QMessageBox::question(
        m_parent, caption, text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
        QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return UnsavedChoice::Save;
    return answer == QMessageBox::Discard ? UnsavedChoice::Discard : UnsavedChoice::Cancel;
}

bool WidgetDialogs::openFile(FileOpenDialog& dialog) {
    // An empty title lets the dialog show its own default one.
    QFileDialog fileDialog(m_parent, dialog.title);
    fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The caller tests for existence itself, so a typed name that does not exist is accepted.
    fileDialog.setFileMode(QFileDialog::AnyFile);
    const QStringList nameFilters = filefilter::toNameFilters(dialog.filter);
    if (!nameFilters.isEmpty()) {
        fileDialog.setNameFilters(nameFilters);
        fileDialog.selectNameFilter(nameFilters.first());
    }
    QString suffix = dialog.defaultExtension;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    fileDialog.setDefaultSuffix(suffix);
    // The folder held by the settings file, not the last chosen file's: that one is not
    // preselected, which would move the dialog to its folder.
    if (!dialog.initialDirectory.isEmpty())
        fileDialog.setDirectory(dialog.initialDirectory);
    if (fileDialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = fileDialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    dialog.fileName = QDir::toNativeSeparators(chosen.first());
    return true;
}

bool WidgetDialogs::chooseFolder(const QString& caption, QString& folder) {
    const QString chosen = QFileDialog::getExistingDirectory(m_parent, caption, folder);
    if (chosen.isEmpty())
        return false;
    folder = QDir::toNativeSeparators(chosen);
    return true;
}

void WidgetDialogs::errorReport(const QString& text) {
    QMessageBox::critical(m_parent, boxTitle(), text);
}
