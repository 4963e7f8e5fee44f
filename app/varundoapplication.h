#pragma once

#include <QApplication>

class Dialogs;

// The application object: an error that escapes a handler ends up in one general error
// report instead of ending the program.
class VarundoApplication final : public QApplication {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VarundoApplication)
public:
    VarundoApplication(int& argc, char** argv);

    void setErrorReport(Dialogs* dialogs) { m_dialogs = dialogs; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    Dialogs* m_dialogs = nullptr;
};
