// An error that escapes a handler reaches the general error report; the program goes on.
#include "app/varundoapplication.h"
#include "scripteddialogs.h"

#include <QTest>
#include <QTimer>

#include <stdexcept>

class TestErrorReport : public QObject {
    Q_OBJECT

private slots:
    void escapedErrorIsReported() {
        auto* app = qobject_cast<VarundoApplication*>(QCoreApplication::instance());
        QVERIFY(app);
        ScriptedDialogs dialogs;
        app->setErrorReport(&dialogs);
        bool ranAfterwards = false;
        QTimer::singleShot(0, this, [] { throw std::runtime_error("unknown model key: x"); });
        QTimer::singleShot(10, this, [&] { ranAfterwards = true; });
        QTRY_VERIFY(ranAfterwards);
        QCOMPARE(dialogs.errorReports(), QStringList{"unknown model key: x"});
        app->setErrorReport(nullptr);
    }
};

int main(int argc, char** argv) {
    VarundoApplication app(argc, argv);
    TestErrorReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_errorreport.moc"
