// A close requested from outside may wait for an answer (a viewer with unsaved corrections
// asks about them); a second request while it waits ends the program all the same, and
// nothing is written.
#include "app/runvarundo.h"
#include "app/varundoapplication.h"
#include "core/transcripts/segmentmodel.h"
#include "ui/viewer/transcriptviewer.h"

#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace {

const QByteArray kTranscript = "1\r\n00:00:00,000 --> 00:00:02,000\r\n Hello there.\r\n\r\n";

template <typename Window> Window* shown() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

class TestRepeatedSignal : public QObject {
    Q_OBJECT

private slots:
    void secondSignalEndsAViewerThatAsks() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString srt = dir.filePath(QStringLiteral("talk-en.srt"));
        QFile file(srt);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kTranscript);
        file.close();

        // The user's part: a correction left unsaved, then two requests to end.
        enum class Step { Edit, FirstSignal, SecondSignal, Done } step = Step::Edit;
        QTimer outside;
        outside.setInterval(20);
        connect(&outside, &QTimer::timeout, this, [&] {
            if (step == Step::Edit) {
                TranscriptViewer* viewer = shown<TranscriptViewer>();
                if (!viewer)
                    return;
                SegmentModel* segments = viewer->Segments;
                segments->setData(segments->index(0, segments->column(SegmentModel::TextColumn)),
                                  QStringLiteral("Hello here."), Qt::EditRole);
                step = Step::FirstSignal;
            } else if (step == Step::FirstSignal) {
                std::raise(SIGTERM);
                step = Step::SecondSignal;
            } else if (step == Step::SecondSignal && shown<QMessageBox>()) {
                std::raise(SIGTERM);
                step = Step::Done;
            }
        });
        outside.start();

        auto* app = qobject_cast<VarundoApplication*>(QCoreApplication::instance());
        const int status = runViewer(*app, {srt});
        QCOMPARE(step, Step::Done);
        QCOMPARE(status, 128 + SIGTERM);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kTranscript);
    }
};

int main(int argc, char** argv) {
    VarundoApplication app(argc, argv);
    TestRepeatedSignal test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_repeatedsignal.moc"
