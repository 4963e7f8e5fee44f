#pragma once

#include "app/startup.h"
#include "appfolder.h"
#include "scripteddialogs.h"
#include "ui/logpanel.h"
#include "ui/statuspanels.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

// Forwards every dialog to the scripted ones and lets a test look at the window while a
// confirmation is open.
class WatchedDialogs final : public Dialogs {
public:
    explicit WatchedDialogs(ScriptedDialogs& script)
        : m_script(script) {}
    std::function<void()> onConfirm;

    void message(const QString& text) override { m_script.message(text); }
    bool confirm(const QString& caption, const QString& text) override {
        if (onConfirm)
            onConfirm();
        return m_script.confirm(caption, text);
    }
    int choose(const QString& caption, const QString& text, const QStringList& answers) override {
        return m_script.choose(caption, text, answers);
    }
    bool openFile(FileOpenDialog& dialog) override { return m_script.openFile(dialog); }
    bool chooseFolder(const QString& caption, QString& folder) override {
        return m_script.chooseFolder(caption, folder);
    }
    void errorReport(const QString& text) override { m_script.errorReport(text); }

private:
    ScriptedDialogs& m_script;
};

// What a test of the main window stands on: a throw-away application folder, scripted
// dialogs, the started program, and the checks every test ends with. A test class derives
// from it next to QObject and calls setUp() and tearDown() from init() and cleanup().
class WindowFixture {
protected:
    std::unique_ptr<AppFolder> m_folder;
    ScriptedDialogs m_dialogs;
    WatchedDialogs m_watched{m_dialogs};
    std::unique_ptr<VarundoWindows> m_windows;
    // The jobs' runner; empty: the real one, running the fake tools.
    ProcessRunnerFactory m_runnerFactory;

    TFormWhisper* form() const { return m_windows->main.get(); }
    QString statusText() const { return form()->StatusBar->panelText(0); }
    QStringList log() const { return form()->MemoLog->lines(); }

    // A fresh folder, with both fake tools and the tiny and base models unless told not to.
    void setUp(bool standardLayout = true) {
        m_folder = std::make_unique<AppFolder>();
        if (standardLayout)
            m_folder->addStandardLayout();
        m_dialogs.clear();
        m_watched.onConfirm = nullptr;
    }
    // Starts the program on the folder, after writing the settings file when one is given.
    // False after a fatal stop.
    bool start(const QByteArray& settings = QByteArray(), bool show = false) {
        if (!settings.isNull())
            AppFolder::writeFile(m_folder->settingsFile(), settings);
        StartupOptions options = m_folder->options();
        options.runnerFactory = m_runnerFactory;
        m_windows = startVarundo(m_watched, options, show);
        return m_windows && (!show || QTest::qWaitForWindowExposed(form()));
    }
    // Waits for the end of the job that the spy's window is running.
    static bool waitForJobEnd(QSignalSpy& ended, int timeoutMs = 60000) {
        return QTest::qWaitFor([&] { return !ended.isEmpty(); }, timeoutMs) && ended.size() == 1;
    }
    // Clicks Load, answers the dialog (std::nullopt: Cancel) and waits for the conversion
    // the load started, if any.
    bool load(const std::optional<QString>& answer, int timeoutMs = 60000) {
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        m_dialogs.nextOpenFile(answer);
        form()->ButtonLoad->click();
        return !form()->isBusy() || waitForJobEnd(ended, timeoutMs);
    }
    // A job a failed test left running is ended before the folder goes; then no dialog may
    // have come unasked and no answer be left over.
    void tearDown() {
        if (m_windows && m_windows->main && form()->isBusy()) {
            QSignalSpy ended(form(), &TFormWhisper::jobEnded);
            form()->close();
            ended.wait(10000);
        }
        m_windows.reset();
        QVERIFY2(m_dialogs.unexpected().isEmpty(), qPrintable(m_dialogs.unexpected().join("; ")));
        QCOMPARE(m_dialogs.pendingAnswers(), 0);
    }
};
