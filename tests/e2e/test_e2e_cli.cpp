// varundo --transcribe end to end: the real program, started without a display, drives the
// real ffmpeg and whisper-cli over three short speech files, one of them in a folder with
// blanks and non-ASCII letters. The tiny test model prints a fixed transcript.
#include "appfolder.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

class TestEndToEndCommandLine : public QObject {
    Q_OBJECT

private slots:
    void threeSpeechFiles() {
        AppFolder folder;
        folder.addTool("whisper", "bin", E2E_WHISPER_CLI);
        folder.addTool("ffmpeg", "bin", E2E_FFMPEG);
        folder.addTool("ggml-base.bin", "models", E2E_MODEL_MULTILINGUAL);
        const QStringList media = {folder.path("talks/one.ogg"), folder.path("talks/two.ogg"),
                                   folder.path("my talks, \u00e9t\u00e9/three.ogg")};
        for (const QString& file : media) {
            QDir().mkpath(QFileInfo(file).path());
            QVERIFY(QFile::copy(E2E_SHORT_SPEECH, file));
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "no-such-platform");
        env.insert("XDG_CONFIG_HOME", folder.path("config"));
        env.insert("TEMP", folder.tempDir());
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(folder.root());
        QSignalSpy finished(&program, &QProcess::finished);
        program.start(E2E_VARUNDO, QStringList{"--transcribe", "--formats", "txt,srt"} + media);
        QVERIFY(finished.wait(240000));
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        QVERIFY2(program.exitCode() == 0,
                 qPrintable(out + QString::fromUtf8(program.readAllStandardError())));
        QVERIFY(out.endsWith("3 of 3 files transcribed\n"));
        for (const QString& file : media) {
            const QString base = file.left(file.size() - 4) + "-it";
            QCOMPARE(AppFolder::readFile(base + ".txt"),
                     QByteArray(" Tiny test model.\n Meaningless text.\n"));
            QVERIFY(AppFolder::readFile(base + ".srt").startsWith("1\n00:00:00,000 --> "));
            QVERIFY(!QFile::exists(base + ".vtt"));
            QVERIFY(AppFolder::readFile(base + ".out.txt").contains("Tiny test model."));
        }
        QVERIFY(QDir(folder.tempDir()).entryList({"whsp*"}, QDir::Files).isEmpty());
        QVERIFY(!QFile::exists(folder.settingsFile()));
    }
};

QTEST_GUILESS_MAIN(TestEndToEndCommandLine)
#include "test_e2e_cli.moc"
