// The window, its queue and the command line run the same job for the same file and
// settings: the same recognizer arguments, the same argument string in their logs and the
// same transcripts, byte for byte.
#include "scopedenv.h"
#include "ui/queuecontroller.h"
#include "windowfixture.h"

#include <QProcess>
#include <QRadioButton>

namespace {

// Everything a run left: the argument string shown, the recognizer's arguments and the files.
struct JobTrace {
    QString argumentString;
    QStringList arguments;
    QList<QByteArray> files;
};

const QStringList kExtensions = {".txt", ".srt", ".vtt", ".json", ".out.txt"};

} // namespace

class TestFrontEnds : public QObject, private WindowFixture {
    Q_OBJECT

    QString media() const { return QDir::toNativeSeparators(m_folder->path("media/talk.mp3")); }
    QString argsFile() const { return m_folder->path("args.txt"); }

    // The one recognizer run the fakes recorded, and the transcripts it left, which go.
    JobTrace collect(const QStringList& logLines) {
        JobTrace trace;
        for (const QString& line : logLines)
            if (line.startsWith(QStringLiteral("whisper ")))
                trace.argumentString = line;
        bool inWhisper = false;
        for (const QString& line : QString::fromUtf8(AppFolder::readFile(argsFile())).split('\n')) {
            if (line.startsWith("--- "))
                inWhisper = line == "--- whisper";
            else if (inWhisper && !line.isEmpty())
                trace.arguments << line;
        }
        QFile::remove(argsFile());
        for (const QString& extension : kExtensions) {
            const QString file = m_folder->path("media/talk-it" + extension);
            trace.files << AppFolder::readFile(file);
            QFile::remove(file);
        }
        return trace;
    }

    bool startWindow() {
        if (!start())
            return false;
        form()->findChild<QRadioButton*>("rbModelBase")->click();
        return true;
    }

    JobTrace windowJob() {
        if (!startWindow() || !load(media()))
            return {};
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        form()->ButtonTranscribe->click();
        if (!waitForJobEnd(ended))
            return {};
        const JobTrace trace = collect(log());
        m_windows.reset();
        return trace;
    }

    JobTrace queueJob() {
        if (!startWindow())
            return {};
        form()->queue()->add({media()});
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        form()->ButtonTranscribe->click();
        if (!waitForJobEnd(ended))
            return {};
        const JobTrace trace = collect(log());
        m_windows.reset();
        return trace;
    }

    JobTrace commandLineJob() {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "no-such-platform");
        env.insert("XDG_CONFIG_HOME", QFileInfo(m_folder->settingsFile()).path() + "/..");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_folder->root());
        process.start(VARUNDO_PROGRAM, {"--transcribe", "--verbose", media()});
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return {};
        return collect(QString::fromLocal8Bit(process.readAllStandardError()).split('\n'));
    }

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void theThreeRunTheSameJob() {
        AppFolder::writeFile(media(), "media");
        // A fixed thread count: the automatic one follows the machine's load of the moment.
        AppFolder::writeFile(m_folder->settingsFile(),
                             "[user settings]\nlanguage=Italian\nmodel type=Base\n"
                             "threads=2\navoid repetition=1\nmax line length=30\n"
                             "json output=1\n");
        const ScopedEnv temp("TEMP", QFile::encodeName(m_folder->tempDir()));
        const ScopedEnv args("FAKE_ARGS_FILE", QFile::encodeName(argsFile()));
        const ScopedEnv script("FAKE_WHISPER_SCRIPT", QByteArray());

        const JobTrace window = windowJob();
        QVERIFY2(window.argumentString.startsWith("whisper  --language it --model"),
                 qPrintable(window.argumentString));
        // The subtitle rules, on by default, make the JSON the recognizer's full one.
        QVERIFY(window.arguments.contains("--suppress-nst") && window.arguments.contains("-ojf"));
        QVERIFY(!window.files.first().isEmpty());
        const JobTrace queue = queueJob();
        const JobTrace commandLine = commandLineJob();
        for (const JobTrace* other : {&queue, &commandLine}) {
            QCOMPARE(other->argumentString, window.argumentString);
            QCOMPARE(other->arguments, window.arguments);
            QCOMPARE(other->files, window.files);
        }
    }
};

QTEST_MAIN(TestFrontEnds)
#include "test_frontends.moc"
