#pragma once

#include "platform/dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

// Dialogs for tests: answers are queued beforehand, every call is recorded. A confirmation or
// an open dialog without a queued answer is recorded as unexpected and answered No / Cancel.
class ScriptedDialogs final : public Dialogs {
public:
    enum class Kind {
        Message,
        Confirm,
        Choose,
        OpenFile,
        ChooseFolder,
        ErrorReport,
        Unsaved,
        SaveFile
    };

    struct Call {
        Kind kind;
        QString caption;       // confirm, choose and choose folder
        QString text;          // message, confirm, choose, error report; choose folder: its start
        FileOpenDialog dialog; // openFile: the dialog as it was shown
        bool unexpected = false;
        QStringList answers; // choose: the answers offered
    };

    void nextConfirm(bool answer) { m_confirms.push_back(answer); }
    void nextUnsavedChoice(UnsavedChoice answer) { m_unsaved.push_back(answer); }
    // The index of the answer; -1 for a box closed without one.
    void nextChoice(int answer) { m_choices.push_back(answer); }
    // std::nullopt stands for Cancel.
    void nextOpenFile(std::optional<QString> fileName) {
        m_openFiles.push_back(fileName ? std::optional<QStringList>(QStringList{*fileName})
                                       : std::nullopt);
    }
    // Several files chosen at once (a dialog that allows a multiple selection).
    void nextOpenFiles(const QStringList& fileNames) { m_openFiles.push_back(fileNames); }

    // std::nullopt stands for Cancel.
    void nextSaveFile(std::optional<QString> fileName) {
        m_saveFiles.push_back(std::move(fileName));
    }

    // std::nullopt stands for Cancel.
    void nextChooseFolder(std::optional<QString> folder) {
        m_chooseFolders.push_back(std::move(folder));
    }

    const QList<Call>& calls() const { return m_calls; }
    // The texts of the message boxes, in order.
    QStringList messages() const { return textsOf(Kind::Message); }
    QStringList errorReports() const { return textsOf(Kind::ErrorReport); }
    // One line per call that found no scripted answer.
    QStringList unexpected() const {
        QStringList lines;
        for (const Call& call : m_calls) {
            if (call.unexpected)
                lines << describe(call);
        }
        return lines;
    }
    // Scripted answers nobody asked for.
    int pendingAnswers() const {
        return static_cast<int>(m_confirms.size() + m_choices.size() + m_openFiles.size() +
                                m_chooseFolders.size() + m_unsaved.size() + m_saveFiles.size());
    }
    void clear() {
        m_calls.clear();
        m_confirms.clear();
        m_unsaved.clear();
        m_choices.clear();
        m_openFiles.clear();
        m_chooseFolders.clear();
        m_saveFiles.clear();
    }

    static QString describe(const Call& call) {
        switch (call.kind) {
        case Kind::Message:
            return QStringLiteral("message: ") + call.text;
        case Kind::Confirm:
            return QStringLiteral("confirm: ") + call.caption + QStringLiteral(" / ") + call.text;
        case Kind::Choose:
            return QStringLiteral("choose: ") + call.caption + QStringLiteral(" / ") + call.text;
        case Kind::OpenFile:
            return QStringLiteral("openFile: ") + call.dialog.title + QStringLiteral(" / ") +
                   call.dialog.filter;
        case Kind::ChooseFolder:
            return QStringLiteral("chooseFolder: ") + call.caption;
        case Kind::ErrorReport:
            return QStringLiteral("errorReport: ") + call.text;
        case Kind::SaveFile:
            return QStringLiteral("saveFile: ") + call.dialog.title + QStringLiteral(" / ") +
                   call.dialog.fileName;
        case Kind::Unsaved:
            return QStringLiteral("unsaved: ") + call.caption + QStringLiteral(" / ") + call.text;
        }
        return {};
    }

    void message(const QString& text) override {
        m_calls.append({Kind::Message, {}, text, {}, false, {}});
    }

    bool confirm(const QString& caption, const QString& text) override {
        const bool scripted = !m_confirms.empty();
        m_calls.append({Kind::Confirm, caption, text, {}, !scripted, {}});
        if (!scripted)
            return false;
        const bool answer = m_confirms.front();
        m_confirms.pop_front();
        return answer;
    }

    // Unscripted, the answer is Cancel: nothing is lost.
    UnsavedChoice askUnsavedChanges(const QString& caption, const QString& text) override {
        const bool scripted = !m_unsaved.empty();
        m_calls.append({Kind::Unsaved, caption, text, {}, !scripted, {}});
        if (!scripted)
            return UnsavedChoice::Cancel;
        const UnsavedChoice answer = m_unsaved.front();
        m_unsaved.pop_front();
        return answer;
    }

    int choose(const QString& caption, const QString& text, const QStringList& answers) override {
        const bool scripted = !m_choices.empty();
        m_calls.append({Kind::Choose, caption, text, {}, !scripted, answers});
        if (!scripted)
            return -1;
        const int answer = m_choices.front();
        m_choices.pop_front();
        return answer;
    }

    bool saveFile(FileOpenDialog& dialog) override {
        const bool scripted = !m_saveFiles.empty();
        m_calls.append({Kind::SaveFile, {}, {}, dialog, !scripted, {}});
        if (!scripted)
            return false;
        const std::optional<QString> answer = m_saveFiles.front();
        m_saveFiles.pop_front();
        if (!answer)
            return false;
        dialog.fileName = *answer;
        dialog.fileNames = {*answer};
        return true;
    }

    bool openFile(FileOpenDialog& dialog) override {
        const bool scripted = !m_openFiles.empty();
        m_calls.append({Kind::OpenFile, {}, {}, dialog, !scripted, {}});
        if (!scripted)
            return false;
        const std::optional<QStringList> answer = m_openFiles.front();
        m_openFiles.pop_front();
        if (!answer || answer->isEmpty())
            return false;
        // A dialog without a multiple selection hands back one name only.
        dialog.fileNames = dialog.multipleSelection ? *answer : answer->mid(0, 1);
        dialog.fileName = answer->first();
        return true;
    }

    bool chooseFolder(const QString& caption, QString& folder) override {
        const bool scripted = !m_chooseFolders.empty();
        m_calls.append({Kind::ChooseFolder, caption, folder, {}, !scripted, {}});
        if (!scripted)
            return false;
        const std::optional<QString> answer = m_chooseFolders.front();
        m_chooseFolders.pop_front();
        if (!answer)
            return false;
        folder = *answer;
        return true;
    }

    void errorReport(const QString& text) override {
        m_calls.append({Kind::ErrorReport, {}, text, {}, false, {}});
    }

private:
    QStringList textsOf(Kind kind) const {
        QStringList texts;
        for (const Call& call : m_calls) {
            if (call.kind == kind)
                texts << call.text;
        }
        return texts;
    }

    QList<Call> m_calls;
    std::deque<bool> m_confirms;
    std::deque<UnsavedChoice> m_unsaved;
    std::deque<int> m_choices;
    std::deque<std::optional<QStringList>> m_openFiles;
    std::deque<std::optional<QString>> m_chooseFolders;
    std::deque<std::optional<QString>> m_saveFiles;
};
