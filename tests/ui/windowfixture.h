#pragma once

#include "app/startup.h"
#include "appfolder.h"
#include "scripteddialogs.h"
#include "ui/logpanel.h"
#include "ui/statuspanels.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

// What a test of the main window stands on: a throw-away application folder, scripted
// dialogs, the started program, and the checks every test ends with. A test class derives
// from it next to QObject and calls setUp() and tearDown() from init() and cleanup().
class WindowFixture {
protected:
    std::unique_ptr<AppFolder> m_folder;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<VarundoWindows> m_windows;

    TFormWhisper* form() const { return m_windows->main.get(); }
    QString statusText() const { return form()->StatusBar->panelText(0); }
    QStringList log() const { return form()->MemoLog->lines(); }

    // A fresh folder, with both fake tools and the tiny and base models unless told not to.
    void setUp(bool standardLayout = true) {
        m_folder = std::make_unique<AppFolder>();
        if (standardLayout)
            m_folder->addStandardLayout();
        m_dialogs.clear();
    }
    // Starts the program on the folder, after writing the settings file when one is given;
    // dialogs, when given, stand in front of the scripted ones. False after a fatal stop.
    bool start(const QByteArray& settings = QByteArray(), bool show = false,
               Dialogs* dialogs = nullptr) {
        if (!settings.isNull())
            AppFolder::writeFile(m_folder->settingsFile(), settings);
        m_windows = startVarundo(dialogs ? *dialogs : m_dialogs, m_folder->options(), show);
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
