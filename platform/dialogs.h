#pragma once

#include <QString>
#include <QStringList>

// The state of one file-open dialog, kept between its uses like a dialog component's.
struct FileOpenDialog {
    QString title;
    // Pairs of description and patterns separated by '|', patterns by ';':
    // "GGML whisper model|*.bin|Any file|*.*".
    QString filter;
    QString defaultExtension; // ".bin"
    QString initialDirectory;
    QString fileName; // the last chosen name; preset before showing
    // With a multiple selection the dialog lists only existing files, and fileNames holds
    // every chosen name (fileName the first).
    bool multipleSelection = false;
    QStringList fileNames;
};

// The answers to the question about unsaved changes.
enum class UnsavedChoice { Save, Discard, Cancel };

// Every modal dialog of the program goes through this interface, so tests can script them.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A modal box with the text and one OK button.
    virtual void message(const QString& text) = 0;
    // The same, with a second paragraph that explains what to do; the text stays as it is.
    virtual void messageWithDetails(const QString& text, const QString& details) {
        Q_UNUSED(details);
        message(text);
    }
    // A Yes/No box with Yes as default; false only for No.
    virtual bool confirm(const QString& caption, const QString& text) = 0;
    // A box about unsaved changes with Save, Discard and Cancel, Save being the default.
    // Without an implementation nothing is lost: the answer is Cancel.
    virtual UnsavedChoice askUnsavedChanges(const QString& caption, const QString& text) {
        Q_UNUSED(caption);
        Q_UNUSED(text);
        return UnsavedChoice::Cancel;
    }
    // A modal question with one button per answer, the first being the default; returns the
    // index of the answer, or -1 when the box was closed without one.
    virtual int choose(const QString& caption, const QString& text, const QStringList& answers) = 0;
    // Shows the dialog; on OK stores the chosen name in dialog.fileName (and every chosen
    // name in dialog.fileNames) and returns true.
    virtual bool openFile(FileOpenDialog& dialog) = 0;
    // A save dialog that opens with dialog.fileName; on OK stores the chosen name there and
    // returns true. It asks before an existing file is replaced.
    virtual bool saveFile(FileOpenDialog& dialog) {
        Q_UNUSED(dialog);
        return false;
    }
    // A folder dialog that opens at folder; on OK stores the chosen folder there and returns
    // true.
    virtual bool chooseFolder(const QString& caption, QString& folder) = 0;
    // The general error report for a failure that escaped a handler.
    virtual void errorReport(const QString& text) = 0;
};
