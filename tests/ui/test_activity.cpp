// The window's controls in each of its activities, with a fake runner in place of the tools
// so that every state lasts exactly as long as the test wants: idle, converting, a
// transcription set up (its overwrite question open), a transcription running, and a close
// asked for while a job runs.
#include "fakerunner.h"
#include "windowfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QProgressBar>

namespace {

// What the state tables say of each control.
struct Controls {
    bool load;
    bool transcribe;
    bool stop;
    bool formats;
    bool busyLogCursor;
    bool busyApplicationCursor;
};

} // namespace

class TestActivity : public QObject, protected WindowFixture {
    Q_OBJECT

    FakeRunners m_runners;
    Qt::CursorShape m_logCursor = Qt::ArrowCursor;

    void verify(const Controls& expected) {
        QCOMPARE(form()->ButtonLoad->isEnabled(), expected.load);
        QCOMPARE(form()->ButtonTranscribe->isEnabled(), expected.transcribe);
        QCOMPARE(form()->ButtonStopTranscribing->isEnabled(), expected.stop);
        for (QCheckBox* box : {form()->cbSrt, form()->cbVtt, form()->cbTxt})
            QCOMPARE(box->isEnabled(), expected.formats);
        QCOMPARE(form()->MemoLog->viewport()->cursor().shape(),
                 expected.busyLogCursor ? Qt::WaitCursor : m_logCursor);
        QCOMPARE(QApplication::overrideCursor() != nullptr, expected.busyApplicationCursor);
    }
    // Loads a media file; the converter stays running until the test ends it.
    FakeRunner* startConversion() {
        const QString media = QDir::toNativeSeparators(m_folder->path("media/talk.mp3"));
        AppFolder::writeFile(media, "media");
        m_dialogs.nextOpenFile(media);
        form()->ButtonLoad->click();
        return m_runners.last();
    }

private slots:
    void init() {
        setUp();
        m_runners = FakeRunners();
        m_runnerFactory = m_runners.factory();
        QVERIFY(start());
        m_logCursor = form()->MemoLog->viewport()->cursor().shape();
    }
    void cleanup() { tearDown(); }

    void controlsFollowTheActivity() {
        const Controls idleBeforeAnyFile{true, false, false, true, false, false};
        const Controls converting{false, false, false, true, false, true};
        const Controls idle{true, true, false, true, false, false};
        const Controls settingUp{true, true, false, false, false, false};
        const Controls running{false, false, true, false, true, false};
        verify(idleBeforeAnyFile);

        FakeRunner* converter = startConversion();
        QVERIFY(converter);
        verify(converting);
        QVERIFY(form()->isBusy());
        converter->exit(0);
        verify(idle);

        // The overwrite question is asked with the job set up and the formats locked.
        AppFolder::writeFile(form()->outputBase + "-it.txt", "old");
        bool asked = false;
        m_watched.onConfirm = [&] {
            asked = true;
            verify(settingUp);
            QVERIFY(form()->isBusy());
        };
        m_dialogs.nextConfirm(true);
        form()->ButtonTranscribe->click();
        QVERIFY(asked);
        verify(running);
        FakeRunner* recognizer = m_runners.last();
        QVERIFY(recognizer != converter && recognizer->isRunning());
        recognizer->printOut("[00:00:00.000 --> 00:00:01.000]  text\n");
        recognizer->exit(1);
        verify(idle);
        QVERIFY(form()->StatusBar->progressBar()->isHidden());
        QVERIFY(!form()->isBusy());

        // A No at the question leaves the window as it was before the click (the run that
        // ended early is not resumed).
        m_dialogs.nextChoice(1);
        m_dialogs.nextConfirm(false);
        form()->ButtonTranscribe->click();
        verify(idle);
        QCOMPARE(m_runners.count(), 2);
    }

    void failedConversionTakesTranscribeAway() {
        FakeRunner* converter = startConversion();
        converter->exit(0);
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        converter = startConversion();
        // A new conversion locks Transcribe, and a failed one leaves it locked.
        QVERIFY(!form()->ButtonTranscribe->isEnabled());
        converter->exit(1);
        QCOMPARE(m_dialogs.messages(), QStringList{"Unable to convert that file"});
        verify({true, false, false, true, false, false});
    }

    void closeWaitsForTheJob_data() {
        QTest::addColumn<bool>("converting");
        QTest::newRow("converting") << true;
        QTest::newRow("transcribing") << false;
    }

    void closeWaitsForTheJob() {
        QFETCH(bool, converting);
        FakeRunner* child = startConversion();
        if (!converting) {
            child->exit(0);
            form()->ButtonTranscribe->click();
            child = m_runners.last();
        }
        child->endsWhenTerminated = false;
        form()->show();
        QVERIFY(!form()->close());
        QCOMPARE(child->terminateRequests, QList<int>{converting ? 1 : 2});
        // A second close asks nothing more of the child.
        QVERIFY(!form()->close());
        QCOMPARE(child->terminateRequests.size(), 1);
        QVERIFY(form()->isVisible());
        child->exit(converting ? 1 : 2);
        // The end of the job closes the window, without a report of the stopped conversion.
        QVERIFY(!form()->isVisible());
        QVERIFY(m_dialogs.messages().isEmpty());
        QVERIFY(AppFolder::readFile(m_folder->settingsFile()).contains("[user settings]"));
    }
};

QTEST_MAIN(TestActivity)
#include "test_activity.moc"
