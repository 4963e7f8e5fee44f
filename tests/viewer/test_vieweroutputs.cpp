// The viewer's ways out of a transcript, over its corrected text: Export… as a document, and
// Add subtitles to the video… (a new file beside the recording, asking before replacing).
#include "core/transcripts/segmentmodel.h"
#include "core/transcripts/transcriptdocument.h"
#include "scripteddialogs.h"
#include "testfiles.h"
#include "ui/viewer/documentexportdialog.h"
#include "ui/viewer/subtitledvideodialog.h"
#include "ui/viewer/transcriptviewer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a program to its end, for at most two minutes, and returns what it wrote to standard
// output; its error output is not returned. A crash gives exit code -1, which keeps it apart from
// a code the program chose itself.
QByteArray run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.start(QStandardPaths::findExecutable(program), arguments);
    process.waitForFinished(120000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

} // namespace

// The tests share one temporary folder and one generated recording, while init() gives each of
// them a fresh transcript and viewer. Files that one test writes stay in the folder for the tests
// after it.
class TestViewerOutputs final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared before m_viewer, so it is destroyed after the viewer that was built with it.
    ScriptedDialogs m_dialogs;
    std::unique_ptr<TranscriptViewer> m_viewer;

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY2(!QStandardPaths::findExecutable("ffmpeg").isEmpty(),
                 "ffmpeg is needed: scripts/setup installs it");
        int status = -1;
        // Six seconds of blue picture with a tone, long enough for the four seconds of subtitles
        // that init() writes. The name matters: the tests expect talk-it.srt to be matched with
        // talk.mp4.
        run("ffmpeg",
            {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=320x240:d=6", "-f", "lavfi",
             "-i", "sine=d=6", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
             "-shortest", path("talk.mp4")},
            &status);
        QCOMPARE(status, 0);
    }

    void init() {
        m_dialogs.clear();
        // The second cue is misspelt ("tuti"), so a test can tell the corrected text from the text
        // still in the file.
        testfiles::write(path("talk-it.srt"),
                         "1\n00:00:00,000 --> 00:00:02,000\n(speaker 0) Buongiorno.\n\n"
                         "2\n00:00:02,000 --> 00:00:04,000\n(speaker 1) Ciao a tuti.\n\n");
        m_viewer = std::make_unique<TranscriptViewer>(m_dialogs);
        m_viewer->ffmpegExe = QStandardPaths::findExecutable("ffmpeg");
        QVERIFY(m_viewer->openTranscript(path("talk-it.srt")));
        m_viewer->show();
        // A correction, not saved: both ways out take it.
        QVERIFY(m_viewer->Segments->setText(1, " Ciao a tutti, benvenuti & grazie."));
    }
    // The viewer goes first, so that a dialog it raises while closing is caught by the check as
    // well.
    void cleanup() {
        m_viewer.reset();
        QVERIFY2(m_dialogs.unexpected().isEmpty(), qPrintable(m_dialogs.unexpected().join('\n')));
    }

    void exportsTheCorrectedTextAsADocument() {
        m_viewer->ButtonExport->click();
        auto* dialog = m_viewer->findChild<DocumentExportDialog*>();
        QVERIFY(dialog);
        QVERIFY(dialog->cbSpeakers->isEnabled() && dialog->cbSpeakers->isChecked());
        dialog->ComboFormat->setCurrentIndex(0); // DOCX
        dialog->cbTimes->setChecked(false);
        // The answer is set before the click, because the click asks for the file name at once.
        m_dialogs.nextSaveFile(path("report.docx"));
        dialog->ButtonExport->click();
        // The name offered comes from the transcript, talk-it.docx; the scripted answer,
        // report.docx, is the one that must be written.
        QCOMPARE(m_dialogs.calls().last().dialog.fileName, path("talk-it.docx"));
        QCOMPARE(dialog->exported(), path("report.docx"));
        int status = -1;
        // A DOCX is a ZIP archive with its text in word/document.xml; unzip -p prints that entry
        // to standard output.
        const QByteArray xml =
            run("unzip", {"-p", path("report.docx"), "word/document.xml"}, &status);
        QCOMPARE(status, 0);
        // The ampersand of the correction has to arrive escaped, and the speaker's name sits in a
        // run of its own before the text.
        QVERIFY2(xml.contains("<w:t xml:space=\"preserve\">Speaker 1: </w:t></w:r><w:r><w:t "
                              "xml:space=\"preserve\">Ciao a tutti, benvenuti &amp; grazie."),
                 xml.constData());
        // The recording is named although the test opened just the SRT.
        QVERIFY(xml.contains(">talk.mp4<"));
        QVERIFY(!xml.contains("[00:00"));
    }

    // A track into a copy of the MP4, with the corrected text; a second start asks before
    // replacing that copy, and No leaves it.
    void addsTheCorrectedSubtitlesToACopyOfTheVideo() {
        m_viewer->ButtonAddSubtitles->click();
        auto* dialog = m_viewer->findChild<SubtitledVideoDialog*>();
        QVERIFY(dialog);
        QVERIFY(dialog->rbTrack->isChecked());
        const QString output = path("talk-it-subtitled.mp4");
        QCOMPARE(dialog->outputPath(), output);
        // Watches before the start, so that even a very quick end is not missed.
        QSignalSpy ended(dialog, &SubtitledVideoDialog::ended);
        dialog->ButtonStart->click();
        QVERIFY(dialog->isRunning() && dialog->ButtonStop->isEnabled());
        QVERIFY(ended.wait(60000));
        QVERIFY2(dialog->LabelStatus->text().startsWith("The subtitled video is ready"),
                 qPrintable(dialog->LabelStatus->text()));
        // Reads the first subtitle track back out of the finished copy as SRT, so the check covers
        // what a player would find there.
        const QByteArray srt =
            run("ffmpeg", {"-v", "error", "-i", output, "-map", "0:s:0", "-f", "srt", "-"});
        const TranscriptDocument cues = TranscriptDocument::parse(TranscriptFileFormat::Srt, srt);
        QCOMPARE(cues.entries().size(), 2);
        QCOMPARE(cues.entries().at(1).text.trimmed(), QString("Ciao a tutti, benvenuti & grazie."));

        // The bytes of the first result, to prove that answering No left the file as it was.
        const QByteArray before = testfiles::readAll(output);
        m_dialogs.nextConfirm(false);
        dialog->ButtonStart->click();
        QVERIFY(
            m_dialogs.calls().last().text.endsWith("exists already. Do you want to replace it?"));
        QVERIFY(!dialog->isRunning());
        QCOMPARE(testfiles::readAll(output), before);
        // The recording itself must not have been overwritten with the subtitled copy.
        QVERIFY(testfiles::readAll(path("talk.mp4")) != before);
    }

    // Uses a viewer of its own on a transcript with no recording of that name in the folder. The
    // click must give the message and create no dialog.
    void withoutARecordingSaysSo() {
        testfiles::write(path("alone-it.srt"), "1\n00:00:00,000 --> 00:00:01,000\n Solo.\n\n");
        TranscriptViewer viewer(m_dialogs);
        QVERIFY(viewer.openTranscript(path("alone-it.srt")));
        viewer.ButtonAddSubtitles->click();
        QCOMPARE(m_dialogs.messages(),
                 QStringList{"There is no video to add the subtitles to: choose the recording "
                             "with Media\u2026"});
        QVERIFY(!viewer.findChild<SubtitledVideoDialog*>());
    }
};

// Supplies main(); the moc file is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_MAIN(TestViewerOutputs)
#include "test_vieweroutputs.moc"
