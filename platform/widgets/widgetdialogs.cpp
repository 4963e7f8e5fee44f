#include "platform/widgets/widgetdialogs.h"

#include "platform/filefilter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

QString boxTitle() {
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral(VARUNDO_PRODUCT_NAME) : name;
}

// The open dialog adds its default extension to a typed name without one, as its design says,
// but only when no file has the name as typed: a file named "notes" is taken as "notes".
class OpenFileDialog final : public QFileDialog {
public:
    OpenFileDialog(QWidget* parent, const QString& caption, const QString& defaultSuffix)
        : QFileDialog(parent, caption)
        , m_defaultSuffix(defaultSuffix) {
        setDefaultSuffix(defaultSuffix);
    }

    void accept() override {
        // The widget dialog's name field; a native dialog has none and keeps its own rule.
        if (const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const QString typed = edit->text().trimmed();
            const bool fileAsTyped = !typed.isEmpty() && !typed.contains(QLatin1Char('"')) &&
                                     QFileInfo(QDir(directory()).absoluteFilePath(typed)).isFile();
            setDefaultSuffix(fileAsTyped ? QString() : m_defaultSuffix);
        }
        QFileDialog::accept();
    }

private:
    QString m_defaultSuffix;
};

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

int WidgetDialogs::choose(const QString& caption, const QString& text, const QStringList& answers) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, m_parent);
    QList<QAbstractButton*> buttons;
    for (const QString& answer : answers)
        buttons << box.addButton(answer, QMessageBox::AcceptRole);
    if (!buttons.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

bool WidgetDialogs::saveFile(FileOpenDialog& dialog) {
    QFileDialog fileDialog(m_parent, dialog.title);
    fileDialog.setAcceptMode(QFileDialog::AcceptSave);
    fileDialog.setFileMode(QFileDialog::AnyFile);
    const QStringList nameFilters = filefilter::toNameFilters(dialog.filter);
    if (!nameFilters.isEmpty())
        fileDialog.setNameFilters(nameFilters);
    QString suffix = dialog.defaultExtension;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    fileDialog.setDefaultSuffix(suffix);
    if (!dialog.initialDirectory.isEmpty())
        fileDialog.setDirectory(dialog.initialDirectory);
    if (!dialog.fileName.isEmpty())
        fileDialog.selectFile(dialog.fileName);
    if (fileDialog.exec() != QDialog::Accepted || fileDialog.selectedFiles().isEmpty())
        return false;
    dialog.fileName = QDir::toNativeSeparators(fileDialog.selectedFiles().first());
    dialog.fileNames = {dialog.fileName};
    return true;
}

bool WidgetDialogs::openFile(FileOpenDialog& dialog) {
    // An empty title lets the dialog show its own default one.
    QString suffix = dialog.defaultExtension;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    OpenFileDialog fileDialog(m_parent, dialog.title, suffix);
    fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The caller tests for existence itself, so a typed name that does not exist is accepted;
    // a multiple selection can only be made of existing files.
    fileDialog.setFileMode(dialog.multipleSelection ? QFileDialog::ExistingFiles
                                                    : QFileDialog::AnyFile);
    const QStringList nameFilters = filefilter::toNameFilters(dialog.filter);
    if (!nameFilters.isEmpty()) {
        fileDialog.setNameFilters(nameFilters);
        fileDialog.selectNameFilter(nameFilters.first());
    }
    // The folder held by the settings file, not the last chosen file's: that one is not
    // preselected, which would move the dialog to its folder.
    if (!dialog.initialDirectory.isEmpty())
        fileDialog.setDirectory(dialog.initialDirectory);
    if (fileDialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = fileDialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    dialog.fileNames.clear();
    for (const QString& name : chosen)
        dialog.fileNames << QDir::toNativeSeparators(name);
    dialog.fileName = dialog.fileNames.first();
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
