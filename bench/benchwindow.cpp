/*
 * Drives the real window through its own buttons and waits for its jobs by signal. start() has to
 * come first, because form() and the calls that use it need the windows it creates. load() and
 * transcribe() return after the click, and their callbacks run when the window emits jobEnded.
 * Failures are passed to fail() with the dialog messages collected so far.
 */
#include "benchwindow.h"

#include "report.h"
#include "ui/statuspanels.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

BenchWindow::BenchWindow(const QString& appFolder, const QString& settingsFile) {
    m_options.workingDirectory = appFolder;
    m_options.executableBaseName = QStringLiteral("varundo");
    m_options.settingsFile = settingsFile;
}

BenchWindow::~BenchWindow() = default;

void BenchWindow::start() {
    m_windows = startVarundo(m_dialogs, m_options);
    if (!m_windows)
        fail(QStringLiteral("the window did not start in %1: %2")
                 .arg(m_options.workingDirectory, m_dialogs.messages().join(QStringLiteral("; "))));
    TFormWhisper& window = form();
    // A click on a disabled button does nothing, so without this check the benchmark would go on
    // with another model.
    if (!window.rbModelTinyEn->isEnabled())
        fail(QStringLiteral("the Tiny.en model is missing in %1").arg(m_options.workingDirectory));
    click(window.rbModelTinyEn);
    click(window.rbLangEn);
    setTranscripts(true);
    // The settings file may have restored these ticked; they are cleared so that each run does the
    // same work.
    window.cbTranslate->setChecked(false);
    window.cbDiarize->setChecked(false);
    checkNoDialogs();
}

void BenchWindow::setTranscripts(bool wanted) {
    TFormWhisper& window = form();
    for (QCheckBox* box : {window.cbTxt, window.cbSrt, window.cbVtt})
        box->setChecked(wanted);
}

void BenchWindow::click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

QString BenchWindow::transcriptBase(const QString& mediaFile) {
    const QFileInfo media(mediaFile);
    // Only the last suffix is dropped: /tmp/talk.final.mp4 gives /tmp/talk.final-en.
    return media.absolutePath() + QLatin1Char('/') + media.completeBaseName() +
           QStringLiteral("-en");
}

void BenchWindow::removeTranscripts(const QString& mediaFile) {
    const QString base = transcriptBase(mediaFile);
    for (const char* suffix : {".txt", ".srt", ".vtt", ".out.txt"})
        QFile::remove(base + QLatin1String(suffix));
}

void BenchWindow::afterJob(std::function<void()> then) {
    // The handler has to disconnect itself, but its connection exists only after connect()
    // returns, so both share it through a pointer. It disconnects before it calls then(), which
    // may therefore wait for another job without this handler running again.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&form(), &TFormWhisper::jobEnded, this, [connection, then] {
        QObject::disconnect(*connection);
        then();
    });
}

void BenchWindow::load(const QString& mediaFile, std::function<void()> done) {
    // The answer must be waiting before the click opens the dialog, and the handler must be
    // connected before the click starts the job. An enabled transcribe button afterwards is taken
    // as the sign that the conversion worked.
    m_dialogs.nextOpenFile(mediaFile);
    afterJob([this, done] {
        if (!form().ButtonTranscribe->isEnabled())
            fail(QStringLiteral("the window did not convert the media file: %1")
                     .arg(m_dialogs.messages().join(QStringLiteral("; "))));
        done();
    });
    click(form().ButtonLoad);
}

void BenchWindow::transcribe(std::function<void()> done) {
    // Connected before the click, so that even a job that ends at once is noticed.
    afterJob(std::move(done));
    click(form().ButtonTranscribe);
}

void BenchWindow::stop() {
    click(form().ButtonStopTranscribing);
}

QString BenchWindow::statusText() const {
    return m_windows->main->StatusBar->panelText(0);
}

void BenchWindow::checkNoDialogs() const {
    if (!m_dialogs.unexpected().isEmpty())
        fail(QStringLiteral("unexpected dialogs: ") +
             m_dialogs.unexpected().join(QStringLiteral("; ")));
    if (!m_dialogs.errorReports().isEmpty())
        fail(QStringLiteral("error reports: ") +
             m_dialogs.errorReports().join(QStringLiteral("; ")));
}
