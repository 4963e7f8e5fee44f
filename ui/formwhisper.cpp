// The main window's handlers: start-up, the choices, loading, transcribing, the log and the
// close. The jobs themselves run in the pipeline; the window shows what it reports.
#include "ui/formwhisper.h"

#include "core/captions/captionsetup.h"
#include "core/devices/devicechoice.h"
#include "core/devices/devicejob.h"
#include "core/devices/devicewatch.h"
#include "core/jobs/durationtext.h"
#include "core/jobs/recognizeroptions.h"
#include "core/jobs/wavinfo.h"
#include "core/models/downloadablemodels.h"
#include "core/models/keptchecksums.h"
#include "core/models/languages.h"
#include "core/models/modelsfolder.h"
#include "core/models/speedrecords.h"
#include "core/pipeline/jobprerequisites.h"
#include "core/pipeline/mediafiles.h"
#include "core/pipeline/speedcheck.h"
#include "core/pipeline/tooldiscovery.h"
#include "core/pipeline/transcriptionpipeline.h"
#include "core/recording/recordingmarks.h"
#include "core/recording/recordingplace.h"
#include "core/settings/settingskeys.h"
#include "core/settings/settingvalues.h"
#include "core/version.h"
#include "documents/documentwriters.h"
#include "platform/lineends.h"
#include "platform/paths.h"
#include "platform/processorinfo.h"
#include "platform/settingslocation.h"
#include "platform/widgets/windowplacement.h"
#include "ui/anchors.h"
#include "ui/devicecombo.h"
#include "ui/droppedfiles.h"
#include "ui/formabout.h"
#include "ui/livecaptionscontroller.h"
#include "ui/logpanel.h"
#include "ui/modelmanagerwindow.h"
#include "ui/queuecontroller.h"
#include "ui/recordingwindow.h"
#include "ui/settingswindow.h"
#include "ui/statuspanels.h"
#include "ui/viewer/transcriptviewers.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace {

// Indices of the status bar's panels; panel 0 holds the status text that setStatusText() writes.
constexpr int kModelPanel = 1;
constexpr int kLanguagePanel = 2;
constexpr int kRefusalShownMs = 3000;

// One source for this sentence, because refuseWhileBusy() also compares the panel with it to
// recognise its own refusal.
QString busyText() {
    return QStringLiteral("Please wait until the current job has ended");
}

// "Model: my.model (custom)" for D:\models\my.model.bin: only the last extension goes.
QString customModelPanelText(const QString& path) {
    return QStringLiteral("Model: ") + paths::fileNameWithoutExtension(path) +
           QStringLiteral(" (custom)");
}

// The index of the checked radio of a group, or -1 when none is checked.
int checkedRow(const QList<QRadioButton*>& radios) {
    for (int i = 0; i < radios.size(); ++i)
        if (radios.at(i)->isChecked())
            return i;
    return -1;
}

// Unchecks the radio, then checks it, so that its handler runs exactly once even when it was
// checked already (a checked radio of an exclusive group refuses to be unchecked directly).
void uncheckThenCheck(QRadioButton* radio) {
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    // Exclusiveness must be back before the radio is checked, or the one checked before it would
    // stay checked too.
    radio->setAutoExclusive(true);
    radio->setChecked(true);
}

// Plans a job without asking: the model and language question belongs to Transcribe.
class QuietQuestions final : public JobQuestions {
public:
    // Both answers let the planning run to its end. They start and replace nothing: offerResume()
    // uses the plan just to look for an interrupted job.
    bool goOnDespiteMismatch(const QString&, const QString&) override { return true; }
    Existing existingTranscripts(const QStringList&) override { return Existing::Overwrite; }
};

} // namespace

// --- Start-up -------------------------------------------------------------------------------

bool TFormWhisper::FormCreate() {
    if (createWindow())
        return true;
    // When the tools were missing, createWindow() has told the user already; the missing model is
    // left to be told here, once it is clear that the start cannot go on.
    if (m_noModel)
        stopForMissingModel();
    return false;
}

// The order matters: the settings file comes first because the catalogue reads a stored custom
// model from it, then the tools, since their search also yields the models folder, then the
// pipeline that runs them. The catalogue comes last and decides whether the window counts as
// started.
bool TFormWhisper::createWindow() {
    IniConfig.setIniFileName(
        m_options.settingsFile.isEmpty()
            ? settingsFilePath(QStringLiteral("Varundo"), QStringLiteral("Varundo.conf"))
            : m_options.settingsFile);
    MemoLog->replaceFirstLine(versionLine());

    fileDropped = false;
    mediaFile.clear();
    wavFile.clear();
    outputBase.clear();

    // The search begins with this program's own places; an option that was given replaces just its
    // own part of it.
    ToolSearch search = ToolSearch::ofThisProgram();
    if (!m_options.workingDirectory.isEmpty())
        search.workingDirectory = m_options.workingDirectory;
    if (!m_options.executableBaseName.isEmpty())
        search.executableBaseName = m_options.executableBaseName;
    if (!m_options.executableDirectory.isEmpty())
        search.executableDirectory = m_options.executableDirectory;
    const DiscoveryResult found = discoverTools(search);
    if (!found.ok()) {
        // This return leaves the pipeline, the queue and the speed check uncreated, which is why
        // activity() and FormClose() test those pointers.
        fatalStop(found.fatalMessage, found.tools.appDir, found.lookedIn);
        return false;
    }
    appDir = found.tools.appDir;
    whisperExe = found.tools.whisperExe;
    ffmpegExe = found.tools.ffmpegExe;
    modelsDir = found.tools.modelsDir;
    m_modelsFolder = new ModelsFolder(modelsDir, this);
    m_modelsFolder->setInUse([this](const QString& path) { return modelInUse(path); });
    connect(m_modelsFolder, &ModelsFolder::changed, this, &TFormWhisper::modelFilesChanged);
    createPipeline();
    return buildCatalogue();
}

// Returns whether at least one model can be used. The list has one flag per catalogue row: with
// false, true, false the second radio is enabled and the start goes on; with nothing but false,
// m_noModel is set and the start fails.
bool TFormWhisper::buildCatalogue() {
    const QList<bool> present = buildModelCatalogue(
        models, modelsDir, readStoredSetting(IniConfig, settingskeys::kCustomModelFile));
    applyModelFiles(present);
    if (const int row = checkedRow(m_modelRadios); row >= 0)
        modelKey = models.key(row);
    m_noModel = !present.contains(true);
    m_started = !m_noModel;
    return m_started;
}

void TFormWhisper::stopForMissingModel() {
    fatalStop(discoverymessages::noModelFiles(), appDir);
}

// Builds what jobs need and connects it to the window. Single jobs, the queue and the speed check
// report through separate signals, but they end in the same log, status panel and applyActivity().
void TFormWhisper::createPipeline() {
    m_planner = std::make_unique<JobPlanner>(modelsDir, IniConfig);
    m_planner->setGraphicsDevices(m_graphicsDevices);
    m_pipeline = new TranscriptionPipeline(ffmpegExe, whisperExe, m_options.runnerFactory, this);
    m_pipeline->setDocumentMaker(documentwriters::maker());
    m_pipeline->setDeviceRecord(&IniConfig);
    connect(m_pipeline, &TranscriptionPipeline::stageChanged, this, &TFormWhisper::applyActivity);
    // A queue's job is the queue's, its recognizer's output too (several may run at once).
    const auto own = [this](auto handler) {
        // Wraps a handler so that it is skipped while the queue runs. m_queue is read when the
        // signal arrives, not when it is connected, so it may be created further down; it must
        // exist before the pipeline first emits one of these signals.
        return [this, handler](const auto&... arguments) {
            if (!m_queue->isRunning())
                (this->*handler)(arguments...);
        };
    };
    connect(m_pipeline, &TranscriptionPipeline::output, this, own(&TFormWhisper::appendLog));
    connect(m_pipeline, &TranscriptionPipeline::conversionFinished, this,
            own(&TFormWhisper::conversionEnded));
    connect(m_pipeline, &TranscriptionPipeline::progressChanged, this,
            own(&TFormWhisper::showProgress));
    connect(m_pipeline, &TranscriptionPipeline::transcriptionPrepared, this,
            own(&TFormWhisper::transcriptionPrepared));
    connect(m_pipeline, &TranscriptionPipeline::transcriptionCancelled, this,
            own(&TFormWhisper::transcriptionCancelled));
    connect(m_pipeline, &TranscriptionPipeline::transcriptionStarting, this,
            own(&TFormWhisper::transcriptionStarting));
    connect(m_pipeline, &TranscriptionPipeline::transcriptionFinished, this,
            own(&TFormWhisper::transcriptionEnded));

    connect(StatusBar->pauseButton(), &QToolButton::clicked, this, &TFormWhisper::ButtonPauseClick);
    auto* pauseKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+P")), this);
    connect(pauseKey, &QShortcut::activated, this, &TFormWhisper::ButtonPauseClick);

    m_queue = new QueueController(m_dialogs, *m_pipeline, *m_planner, whisperExe, this);
    m_speedCheck = new SpeedCheck(m_options.runnerFactory, this);
    // The index counts from zero and the text from one: index 0 of 3 is logged as "model 1 of 3".
    connect(m_speedCheck, &SpeedCheck::modelStarted, this,
            [this](int index, int count, const QString& argumentText) {
                appendLog(QStringLiteral("Speed check, model %1 of %2:").arg(index + 1).arg(count));
                appendLog(paths::fileNameWithoutExtension(whisperExe) + QLatin1Char(' ') +
                          argumentText);
            });
    connect(m_speedCheck, &SpeedCheck::modelFinished, this, &TFormWhisper::speedCheckModelFinished);
    connect(m_speedCheck, &SpeedCheck::finished, this, &TFormWhisper::speedCheckFinished);
    // The queue passes on its own lines, status and progress here, in place of the pipeline
    // signals that the wrapper above holds back while it runs.
    connect(m_queue, &QueueController::logLine, this, &TFormWhisper::appendLog);
    connect(m_queue, &QueueController::statusText, this, &TFormWhisper::setStatusText);
    connect(m_queue, &QueueController::progressChanged, this, &TFormWhisper::showProgress);
    connect(m_queue, &QueueController::activityChanged, this, &TFormWhisper::applyActivity);
    connect(m_queue, &QueueController::finished, this, &TFormWhisper::queueEnded);
    connect(m_queue, &QueueController::addFilesRequested, this, &TFormWhisper::addFilesToQueue);
    connect(m_queue, &QueueController::transcriptRequested, this,
            &TFormWhisper::transcriptRequested);
    // A done file of the queue opens in the transcript viewer, with its recording.
    connect(this, &TFormWhisper::transcriptRequested, this, &TFormWhisper::openTranscript);
}

void TFormWhisper::modelFilesChanged() {
    // Like the start-up's enable pass: a missing file disables its radio, which stays checked
    // and selected if it was.
    applyModelFiles(m_modelsFolder->standardModelsPresent());
}

// Stops at the shorter of the two lists, so a radio without a flag keeps its state.
void TFormWhisper::applyModelFiles(const QList<bool>& present) {
    for (int i = 0; i < present.size() && i < m_modelRadios.size(); ++i)
        m_modelRadios.at(i)->setEnabled(present.at(i));
}

// Does nothing after a failed start. The stored choices are restored before
// selectAvailableModel(), which looks at the radio they left checked and moves away from it if its
// file is gone.
void TFormWhisper::restoreSettings() {
    if (!m_started)
        return;
    IniConfigRestoringProperties();
    IniConfigRestoreProperties();
    selectAvailableModel();
    recognizerOptions = recognizeroptions::read(IniConfig);
    // Said once, at start-up: values of the file that cannot be taken as they stand.
    for (const QString& line :
         settingvalues::warnings(IniConfig, processorinfo::current().usableProcessors))
        appendLog(line);
}

// Replaces a checked model whose file is missing with the first enabled standard one. The custom
// entry is passed over as a substitute, and if no standard model is enabled the selection stays as
// it is.
void TFormWhisper::selectAvailableModel() {
    const int row = checkedRow(m_modelRadios);
    if (row < 0 || m_modelRadios.at(row)->isEnabled())
        return;
    for (int i = 0; i < m_modelRadios.size(); ++i) {
        QRadioButton* radio = m_modelRadios.at(i);
        if (!radio->isEnabled() || radio == rbModelCustom)
            continue;
        appendLog(
            QStringLiteral("The %1 model's file %2 is not in the models folder; %3 is "
                           "selected instead.")
                .arg(m_modelRadios.at(row)->text(), models.model(row).fileName, radio->text()));
        radio->setChecked(true);
        return;
    }
}

// Picks the advice by comparing the message: the two about missing tools get the searched folders,
// and whatever else comes here gets the advice on model files. The second searched folder is
// mentioned when there was one.
void TFormWhisper::fatalStop(const QString& message, const QString& folder,
                             const QStringList& lookedIn) {
    // The fixed message, with a word on where things go.
    QString details;
    if (message == discoverymessages::whisperMissing() ||
        message == discoverymessages::ffmpegMissing()) {
        details = QStringLiteral("Varundo looks for whisper and ffmpeg in the folder it is "
                                 "started in, %1, and in its bin folder.")
                      .arg(lookedIn.value(0, folder));
        if (lookedIn.size() > 1)
            details += QStringLiteral(" Then it looks in its own folder, %1, and in its bin "
                                      "folder.")
                           .arg(lookedIn.at(1));
    } else
        details = QStringLiteral("Put GGML model files such as ggml-base.bin into %1; from "
                                 "Varundo's source folder, scripts/download-model base --dir "
                                 "\"%1\" downloads one.")
                      .arg(paths::join(folder, QStringLiteral("models")));
    m_dialogs.messageWithDetails(message, details);
}

// --- Settings -------------------------------------------------------------------------------

void TFormWhisper::IniConfigRestoreProperties() {
    using namespace settingskeys;
    // Language and model are stored by the caption of their radio and found again by it. A stored
    // caption that no radio has leaves the current selection alone, so changing a caption loses
    // the user's stored choice.
    OpenCustomModelDialog.initialDirectory = readSetting(IniConfig, kCustomModelDirectory);
    OpenMediaDialog.initialDirectory = readSetting(IniConfig, kMediaFileDirectory);
    cbTxt->setChecked(readSetting(IniConfig, kTxtOutput));
    cbSrt->setChecked(readSetting(IniConfig, kSrtOutput));
    cbVtt->setChecked(readSetting(IniConfig, kVttOutput));

    if (QRadioButton* language =
            getRadioButtonByCaption(RadioGroupLanguage, readSetting(IniConfig, kLanguage)))
        uncheckThenCheck(language);

    QRadioButton* model =
        getRadioButtonByCaption(RadioGroupModel, readSetting(IniConfig, kModelType));
    if (!model)
        return;
    // A standard model needs no more than its handler, which sets the key and the status panel.
    if (model != rbModelCustom) {
        uncheckThenCheck(model);
        return;
    }
    // A custom model is restored when its stored path still is a model file; otherwise the model
    // selected so far remains. As the handler is not run for it, the file, the key and the panel
    // are set by hand.
    const QString stored = readSetting(IniConfig, kCustomModelFile);
    if (!isModelFile(stored))
        return;
    modelFile = stored;
    modelKey = customModelKey();
    showCustomModel(stored);
    // Checked without its handler, which would open the custom model dialog.
    const QSignalBlocker blocker(rbModelCustom);
    rbModelCustom->setChecked(true);
}

// Saves the choices once per successful start: m_started is cleared at the end, so a second call
// does nothing, and a start that failed does not write over the settings.
void TFormWhisper::FormClose() {
    if (!m_started)
        return;
    using namespace settingskeys;
    // One write of the whole file: a full disk leaves the old file, never a part of the new.
    IniStore::Values values;
    if (QRadioButton* language = getSelectedRadioButton(RadioGroupLanguage))
        values.append(settingValue(kLanguage, language->text()));
    if (QRadioButton* model = getSelectedRadioButton(RadioGroupModel)) {
        values.append(settingValue(kModelType, model->text()));
        // With a standard model selected an empty path is stored, so an earlier custom file is not
        // kept.
        values.append(
            settingValue(kCustomModelFile, model == rbModelCustom ? modelFile : QString()));
    }
    values.append(settingValue(kSrtOutput, cbSrt->isChecked()));
    values.append(settingValue(kVttOutput, cbVtt->isChecked()));
    values.append(settingValue(kTxtOutput, cbTxt->isChecked()));
    values.append(IniConfig.storedValues());
    // Collects the settings that were left out although the write succeeded, so they are reported
    // apart from a write that failed as a whole.
    QStringList skipped;
    if (!IniConfig.writeValues(values, &skipped))
        reportSettingsNotSaved();
    else if (!skipped.isEmpty())
        m_dialogs.message(QStringLiteral("These settings could not be saved, as a line break "
                                         "cannot be stored in them: %1")
                              .arg(skipped.join(QStringLiteral(", "))));
    if (m_pipeline)
        m_pipeline->releaseMedia();
    m_started = false;
}

// --- Model and language ---------------------------------------------------------------------

void TFormWhisper::rbModelClick() {
    // Between the two steps of uncheckThenCheck() no radio may be checked; then the row is -1 and
    // key and panel stay as they were.
    if (const int row = checkedRow(m_modelRadios); row >= 0) {
        modelKey = models.key(row);
        StatusBar->setPanelText(kModelPanel, QStringLiteral("Model: ") + modelKey);
    }
}

// Asks for a model file. The key changes once the file has proved usable, so after a cancelled
// dialog or an unsuitable file it still names the earlier model, and the end of the method checks
// that radio again.
void TFormWhisper::rbModelCustomClick() {
    OpenCustomModelDialog.initialDirectory =
        readSetting(IniConfig, settingskeys::kCustomModelDirectory);
    if (m_dialogs.openFile(OpenCustomModelDialog)) {
        const QString chosen = QDir::toNativeSeparators(OpenCustomModelDialog.fileName);
        if (isModelFile(chosen)) {
            modelKey = customModelKey();
            models[customModelKey()].fileName = chosen;
            modelFile = chosen;
            stageSetting(IniConfig, settingskeys::kCustomModelDirectory,
                         paths::directoryOf(chosen));
            showCustomModel(chosen);
        }
    }
    // Back to the model selected before the click when nothing usable was chosen.
    if (const int row = models.indexOf(modelKey); row >= 0 && row < m_modelRadios.size())
        m_modelRadios.at(row)->setChecked(true);
}

// Takes a model over from the models window. A standard model has a radio of its own, which is
// checked with its handler; one marked as further has none and is used through the custom entry,
// with the path given here.
void TFormWhisper::useModel(const DownloadableModel& model, const QString& path) {
    if (!model.further) {
        if (const int row = models.indexOf(model.key); row >= 0 && row < m_modelRadios.size())
            uncheckThenCheck(m_modelRadios.at(row));
        return;
    }
    modelKey = customModelKey();
    models[customModelKey()].fileName = path;
    modelFile = path;
    showCustomModel(path);
    // Checked without its handler, which would open the custom model dialog.
    const QSignalBlocker blocker(rbModelCustom);
    rbModelCustom->setChecked(true);
}

void TFormWhisper::showCustomModel(const QString& path) {
    StatusBar->setPanelText(kModelPanel, customModelPanelText(path));
}

void TFormWhisper::rbLangClick() {
    if (QRadioButton* selected = getSelectedRadioButton(RadioGroupLanguage))
        StatusBar->setPanelText(kLanguagePanel, QStringLiteral("Language: ") + selected->text());
}

// Looks at the direct children of the group box, so a radio inside a nested container is not
// found. The result is null when none is checked.
QRadioButton* TFormWhisper::getSelectedRadioButton(QGroupBox* group) const {
    for (QObject* child : group->children())
        if (auto* radio = qobject_cast<QRadioButton*>(child); radio && radio->isChecked())
            return radio;
    return nullptr;
}

// The caption must match exactly, case and any ampersand included; null means that no radio has
// it.
QRadioButton* TFormWhisper::getRadioButtonByCaption(QGroupBox* group,
                                                    const QString& caption) const {
    for (QObject* child : group->children())
        if (auto* radio = qobject_cast<QRadioButton*>(child); radio && radio->text() == caption)
            return radio;
    return nullptr;
}

// --- Activity -------------------------------------------------------------------------------

TFormWhisper::Activity TFormWhisper::activity() const {
    // The order decides: the speed check first, then the queue, then the stage of the pipeline.
    // The queue works through that same pipeline, so asking the stage first would make a file of
    // the queue look like a single job. Before the objects exist the answer is Idle.
    if (m_speedCheck && m_speedCheck->isRunning())
        return Activity::SpeedCheck;
    if (m_queue && m_queue->isRunning())
        return Activity::Queue;
    switch (m_pipeline ? m_pipeline->stage() : TranscriptionPipeline::Stage::Idle) {
    case TranscriptionPipeline::Stage::Converting:
        return Activity::Converting;
    case TranscriptionPipeline::Stage::Prepared:
        return Activity::Preparing;
    case TranscriptionPipeline::Stage::Transcribing:
        return Activity::Transcribing;
    case TranscriptionPipeline::Stage::Idle:
        break;
    }
    return Activity::Idle;
}

bool TFormWhisper::isBusy() const {
    return activity() != Activity::Idle;
}

// Sets the controls from the current activity alone, so it can be called after whatever change and
// as often as needed. Callers that change m_transcribeOffered must do so first, since the
// Transcribe button depends on it.
void TFormWhisper::applyActivity() {
    const Activity now = activity();
    // Nothing may start on the WAV while the converter writes it, nor a second job while one
    // is set up or runs; while the queue runs, Load adds to it.
    ButtonLoad->setEnabled(now == Activity::Idle || now == Activity::Preparing ||
                           now == Activity::Queue);
    // Transcribe needs a converted file or files waiting in the queue, and an activity that allows
    // a start.
    ButtonTranscribe->setEnabled((now == Activity::Idle || now == Activity::Preparing) &&
                                 (m_transcribeOffered || (m_queue && m_queue->hasWaiting())));
    ButtonStopTranscribing->setEnabled(now == Activity::Transcribing || now == Activity::Queue ||
                                       now == Activity::SpeedCheck);
    // The formats may still be changed while a file converts, as they are read when Transcribe is
    // pressed; from the preparation on they are fixed.
    const bool formatsFree = now == Activity::Idle || now == Activity::Converting;
    for (QCheckBox* box : {cbSrt, cbVtt, cbTxt})
        box->setEnabled(formatsFree);
    const bool recognizing = now == Activity::Transcribing || now == Activity::Queue;
    // The cursor is set on the viewport, which is the part of the log that lies under the mouse.
    MemoLog->viewport()->setCursor(recognizing ? QCursor(Qt::WaitCursor) : m_logCursor);
    StatusBar->pauseButton()->setVisible(recognizing);
    if (!recognizing) {
        StatusBar->progressBar()->hide();
        StatusBar->progressBar()->reset();
        showPauseState(false);
    }
    // The converter's wait shows over the whole application.
    if (now == Activity::Converting && m_shownActivity != Activity::Converting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (now != Activity::Converting && m_shownActivity == Activity::Converting)
        QApplication::restoreOverrideCursor();
    // Override cursors stack in Qt, so one set must be matched by one restore. Comparing with the
    // activity shown last means that two calls during one conversion set the cursor once.
    m_shownActivity = now;
}

// The controls are brought up to date first, then listeners hear of the end, and last comes a
// close that closeEvent() had put off. The activity must be Idle by now, or that close would be
// put off again.
void TFormWhisper::endOfJob() {
    applyActivity();
    emit jobEnded();
    if (m_closeRequested)
        close();
}

// Returns true when something is running, after telling the user so; the caller then has to return
// without starting anything.
bool TFormWhisper::refuseWhileBusy() {
    if (!isBusy())
        return false;
    // The refusal shows for a moment; then the panel tells again what is running.
    const QString running = StatusBar->panelText(0);
    setStatusText(busyText());
    // The earlier text comes back if the refusal is still shown, so a newer status is not
    // overwritten. Refused at 0 s and again at 1 s, the first timer restores the text at 3 s and
    // the second finds nothing to replace at 4 s.
    QTimer::singleShot(kRefusalShownMs, this, [this, running] {
        if (StatusBar->panelText(0) == busyText())
            setStatusText(running);
    });
    return true;
}

// --- Loading and conversion -----------------------------------------------------------------

void TFormWhisper::FormDropFiles(const QStringList& fileNames) {
    takeFiles(fileNames);
}

// The common way in for dropped files, the command line and a selection of several files. After
// folders are expanded, several files go to the queue, as does a single one while the queue runs
// or has files waiting; otherwise one file is loaded into the window.
void TFormWhisper::takeFiles(const QStringList& paths) {
    const QStringList files = expandMediaFolders(paths);
    if (files.isEmpty())
        return;
    if (files.size() > 1 || m_queue->isRunning() || m_queue->hasWaiting()) {
        // The queue takes files when nothing runs or when it runs itself. A conversion, a single
        // job or the speed check refuses them.
        if (activity() != Activity::Idle && activity() != Activity::Queue) {
            refuseWhileBusy();
            return;
        }
        // Until something is loaded the log holds the instructions; the queue's lines
        // replace them as a first load's would.
        if (mediaFile.isEmpty() && m_queue->queue().isEmpty())
            MemoLog->clearLog();
        m_queue->add(files);
        return;
    }
    if (refuseWhileBusy())
        return;
    // The flag tells ButtonLoadClick() to take the name set here instead of opening the dialog. It
    // is cleared there, so it holds for this one call.
    fileDropped = true;
    OpenMediaDialog.fileName = files.first();
    ButtonLoadClick();
}

// Takes paths as typed: they are made absolute against the current directory before folders are
// expanded. Folders that remain are removed from the end of the list backwards, so that taking one
// out does not shift those still to be looked at.
void TFormWhisper::openFromCommandLine(const QStringList& given) {
    QStringList files;
    for (const QString& file : given)
        files << QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    files = expandMediaFolders(files);
    // What cannot be loaded is said, not passed over: a folder left here holds no media.
    for (qsizetype i = files.size() - 1; i >= 0; --i)
        if (QFileInfo(files.at(i)).isDir())
            reportNotLoaded(files.takeAt(i), mediafiletexts::folderWithoutMedia());
    // A single file is checked here, so that its reason can be told; several go on to the queue
    // without this check.
    if (files.size() == 1) {
        if (const QString why = whyNotAMediaFile(files.first()); !why.isEmpty()) {
            reportNotLoaded(files.first(), why);
            return;
        }
    }
    if (!files.isEmpty())
        FormDropFiles(files);
}

// The status panel gets the reason alone and the log the full path as well, so the line still
// makes sense after the panel has changed.
void TFormWhisper::reportNotLoaded(const QString& path, const QString& why) {
    setStatusText(QStringLiteral("The file was not loaded: ") + why);
    appendLog(QStringLiteral("The file %1 was not loaded: %2").arg(path, why));
}

void TFormWhisper::addFilesToQueue() {
    OpenMediaDialog.initialDirectory = readSetting(IniConfig, settingskeys::kMediaFileDirectory);
    OpenMediaDialog.multipleSelection = true;
    if (!m_dialogs.openFile(OpenMediaDialog))
        return;
    stageSetting(IniConfig, settingskeys::kMediaFileDirectory,
                 paths::directoryOf(OpenMediaDialog.fileName));
    // Straight to the queue, without takeFiles(): this path serves the queue, so even one chosen
    // file is added to it instead of being loaded.
    m_queue->add(OpenMediaDialog.fileNames);
}

// Loads one media file and starts its conversion. While the queue runs the click adds files to it
// instead. The name comes from a drop, marked by fileDropped, or from the dialog, and a selection
// of several files turns off to takeFiles().
void TFormWhisper::ButtonLoadClick() {
    if (m_queue->isRunning()) {
        addFilesToQueue();
        return;
    }
    if (refuseWhileBusy())
        return;
    OpenMediaDialog.initialDirectory = readSetting(IniConfig, settingskeys::kMediaFileDirectory);
    OpenMediaDialog.multipleSelection = true;
    if (fileDropped) {
        fileDropped = false;
    } else if (!m_dialogs.openFile(OpenMediaDialog)) {
        // A cancelled dialog keeps the loaded file if the window still shows it. After a queue
        // start the field is empty while mediaFile is still set, so that case counts as nothing
        // loaded and Transcribe is withdrawn.
        if (mediaFile.isEmpty() || EditFileName->text() != mediaFile) {
            m_dialogs.message(QStringLiteral("No file selected"));
            m_transcribeOffered = false;
            applyActivity();
        }
        return;
    } else if (OpenMediaDialog.fileNames.size() > 1 || m_queue->hasWaiting()) {
        // A single file comes this way too when others are waiting, so that it joins them instead
        // of being loaded beside the queue.
        stageSetting(IniConfig, settingskeys::kMediaFileDirectory,
                     paths::directoryOf(OpenMediaDialog.fileName));
        takeFiles(OpenMediaDialog.fileNames);
        return;
    }
    const QString chosen =
        OpenMediaDialog.fileName.isEmpty()
            ? QString()
            : QDir::toNativeSeparators(QFileInfo(OpenMediaDialog.fileName).absoluteFilePath());
    // The file is judged before mediaFile changes, so a refusal leaves the name of the loaded file
    // as it was. The refusals because of the folder also withdraw Transcribe.
    switch (checkMediaFile(chosen, recognizerOptions.outputDirectory)) {
    case MediaCheck::NotAFile:
        return;
    case MediaCheck::NameTooLong:
        setStatusText(QStringLiteral("The file name is too long for this system"));
        // The length is given in UTF-8 bytes, not characters: 150 letters "è" count as 300. The
        // path is cut to 200 characters for the log.
        appendLog(QStringLiteral("The file name is too long for this system (%1 bytes): %2\u2026")
                      .arg(chosen.toUtf8().size())
                      .arg(chosen.left(200)));
        return;
    case MediaCheck::FolderNotWritable:
        m_dialogs.message(jobtexts::mediaFolderNotWritable());
        m_transcribeOffered = false;
        applyActivity();
        return;
    case MediaCheck::FolderFull: {
        // The same refusal, with the reason: the folder itself could be written to.
        const QString why = QStringLiteral("The folder %1 is on a full disk: free some space, or "
                                           "choose a folder for the transcripts in "
                                           "\"Settings\u2026\".")
                                .arg(paths::directoryOf(chosen));
        appendLog(jobtexts::mediaFolderNotWritable() + QStringLiteral(": ") + jobtexts::diskFull());
        m_dialogs.messageWithDetails(jobtexts::mediaFolderNotWritable(), why);
        m_transcribeOffered = false;
        applyActivity();
        return;
    }
    case MediaCheck::Accepted:
        break;
    }
    if (mediaFile.isEmpty())
        MemoLog->clearLog();
    mediaFile = chosen;
    stageSetting(IniConfig, settingskeys::kMediaFileDirectory, paths::directoryOf(mediaFile));
    EditFileName->setText(mediaFile);
    setStatusText(QStringLiteral("Media file is being converted..."));
    // The names are read right after the conversion is started, before its result arrives in
    // conversionEnded(); ButtonTranscribeClick() later builds the job from them.
    m_pipeline->convert(mediaFile);
    const ConvertedMedia converted = m_pipeline->media();
    outputBase = converted.outputBase;
    wavFile = converted.wavFile;
    applyActivity();
}

// Ends a load. The offer of Transcribe is recorded before applyActivity() reads it, the outcome is
// told, and endOfJob() carries out a close that was waiting. After that a job may follow: at once
// if a recording asked for it, or by way of the resume offer.
void TFormWhisper::conversionEnded(const ConversionResult& result) {
    m_transcribeOffered = result.converted;
    applyActivity();
    if (result.converted) {
        setStatusText(QStringLiteral("File has been converted"));
        if (result.mono)
            appendLog(conversiontexts::mono());
        if (result.needsPieces)
            appendLog(conversiontexts::pieces());
        appendLog(QStringLiteral("Media file \"") + paths::fileName(mediaFile) +
                  QStringLiteral("\" is ready to be transcribed."));
    } else {
        // Nothing is converted any more: the panel says that it failed, the log why.
        setStatusText(QStringLiteral("Unable to convert that file"));
        appendLog(QStringLiteral("Media file \"") + paths::fileName(mediaFile) +
                  QStringLiteral("\" could not be converted") +
                  (result.errorLine.isEmpty() ? QStringLiteral(".")
                                              : QStringLiteral(": ") + result.errorLine));
        // A conversion stopped because the window is closing is no failure to report.
        if (!m_closeRequested)
            m_dialogs.message(QStringLiteral("Unable to convert that file"));
    }
    if (!result.startFailure.isEmpty() && !m_closeRequested)
        m_dialogs.errorReport(result.startFailure);
    endOfJob();
    // The exchange clears the wish whatever the result, so a failed conversion does not make the
    // next loaded file start by itself. If Transcribe starts here, an interrupted job is asked
    // about on that way, through settleResume().
    if (std::exchange(m_transcribeWhenConverted, false) && result.converted && !m_closeRequested) {
        ButtonTranscribeClick();
        return;
    }
    if (result.converted)
        offerResume();
}

// Asks a question during which the user may try to close the window. While the count is above zero
// closeEvent() notes the request and refuses the event. The close follows on the next turn of the
// event loop, so the caller can deal with the answer first, and a count instead of a flag lets one
// question open within another.
template <typename Question> auto TFormWhisper::askDuringJob(Question question) {
    ++m_openQuestions;
    const auto answer = question();
    --m_openQuestions;
    // The close that waited for the answer; a closing job closes the window itself.
    if (m_closeRequested && m_openQuestions == 0)
        QTimer::singleShot(0, this, [this] {
            // The end of a job may have closed the window in the meantime; then there is nothing
            // left to close.
            if (isVisible())
                close();
        });
    return answer;
}

// Looks after a conversion for an interrupted job that matches the present choices. It ends
// quietly when the window is busy or closing, when files wait in the queue, or when the choices
// give no job that could run.
void TFormWhisper::offerResume() {
    m_resumeAnswered = false;
    if (isBusy() || m_closeRequested || m_queue->hasWaiting())
        return;
    // The job Transcribe would run now, planned without its questions and log lines.
    JobPicks picks;
    // The picks are gathered here and not by readPicks(), which writes to the log and changes
    // languageCode and modelKey.
    if (const int row = checkedRow(m_languageRadios); row >= 0)
        picks.languageCode = kLanguages[row].code;
    if (const int row = checkedRow(m_modelRadios); row >= 0)
        picks.modelKey = models.key(row);
    picks.customModelFile = models[customModelKey()].fileName;
    picks.formats = {cbSrt->isChecked(), cbVtt->isChecked(), cbTxt->isChecked()};
    picks.translate = cbTranslate->isChecked();
    picks.diarize = cbDiarize->isChecked();
    QuietQuestions quiet;
    const JobPlan plan =
        m_planner->plan(picks, recognizerOptions, paths::directoryOf(mediaFile), quiet);
    if (!plan.ready())
        return;
    const ResumeOffer offer =
        m_pipeline->resumeOffer(m_planner->jobFor(plan, mediaFile, {wavFile, outputBase}));
    if (offer.kind == ResumeOffer::Kind::FreshStartOnly) {
        appendLog(offer.message + QStringLiteral("; ") + offer.reason +
                  QStringLiteral(", so Transcribe starts afresh."));
        return;
    }
    if (offer.kind != ResumeOffer::Kind::Resume)
        return;
    // Starting afresh discards the journal now, so that a later Transcribe does not bring the same
    // offer again. NoJob comes from a closing window and leaves the journal for the next time.
    switch (resumeLast(offer)) {
    case Resume::NoJob:
        return;
    case Resume::Afresh:
        m_pipeline->discardJournal(mediaFile);
        appendLog(offer.message + QStringLiteral(": starting afresh"));
        return;
    case Resume::GoOn:
        break;
    }
    // Transcribe reaches resumeLast() again by way of settleResume(); with this set it goes on
    // without putting the question a second time.
    m_resumeAnswered = true;
    ButtonTranscribeClick();
}

JobQuestions::Resume TFormWhisper::resumeLast(const ResumeOffer& offer) {
    // Answered at the load that offered it.
    if (m_resumeAnswered)
        return Resume::GoOn;
    const int answer = askDuringJob([&] {
        return m_dialogs.choose(resumeoffers::question(), offer.message + QLatin1Char('.'),
                                resumeoffers::answers());
    });
    // A close during the question means no job, whatever the answer was. Otherwise 0 goes on with
    // the old job and other values start afresh.
    if (m_closeRequested)
        return Resume::NoJob;
    return answer == 0 ? Resume::GoOn : Resume::Afresh;
}

void TFormWhisper::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers the drop itself only if this event was accepted, so a drag without addresses
    // gets no further.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFormWhisper::dropEvent(QDropEvent* event) {
    QStringList fileNames;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        // A name in another encoding (Latin-1 from an old disk) cannot be opened through Qt,
        // which reads file names as UTF-8: say so rather than do nothing.
        const QByteArray bytes =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        // Bytes that are not valid UTF-8 do not survive the way there and back. The Latin-1 letter
        // è is the single byte E8; decoding it gives the replacement character, which encodes as
        // EF BF BD, so the comparison fails.
        if (QString::fromUtf8(bytes).toUtf8() != bytes) {
            // Latin-1 gives every byte a character, so the name can at least be shown in the
            // message.
            reportNotLoaded(QString::fromLatin1(bytes), notUtf8Name());
            continue;
        }
        fileNames.append(QDir::toNativeSeparators(url.toLocalFile()));
    }
    event->acceptProposedAction();
    FormDropFiles(fileNames);
}

// --- Transcription --------------------------------------------------------------------------

JobPicks TFormWhisper::readPicks() {
    // Reads the controls for a job and logs language and model on the way. It also updates
    // languageCode and modelKey, which later status texts use. Without a checked language the
    // earlier code stays, whereas the model key is emptied first.
    if (const int row = checkedRow(m_languageRadios); row >= 0)
        languageCode = kLanguages[row].code;
    appendLog(QStringLiteral("Language: ") + languageCode);
    modelKey.clear();
    if (const int row = checkedRow(m_modelRadios); row >= 0)
        modelKey = models.key(row);
    appendLog(QStringLiteral("Model: ") + modelKey);

    JobPicks picks;
    picks.modelKey = modelKey;
    // Passed whichever model is selected; the key says whether it is used.
    picks.customModelFile = models[customModelKey()].fileName;
    picks.languageCode = languageCode;
    picks.formats = {cbSrt->isChecked(), cbVtt->isChecked(), cbTxt->isChecked()};
    picks.translate = cbTranslate->isChecked();
    picks.diarize = cbDiarize->isChecked();
    return picks;
}

// Turns the present choices into m_plan and tells the user why if no job comes of it. The window
// passes itself as the one to ask, so goOnDespiteMismatch() and existingTranscripts() may be
// called before plan() returns. True means that the caller may go on to run the job.
bool TFormWhisper::planJob() {
    m_plan = m_planner->plan(readPicks(), recognizerOptions, paths::directoryOf(mediaFile), *this);
    modelFile = m_plan.choices.modelFile;
    switch (m_plan.result) {
    case JobPlan::Result::Ready:
        for (const QString& note : m_plan.notes)
            appendLog(note);
        return true;
    case JobPlan::Result::Cancelled:
        setStatusText(QStringLiteral("Trascription has been canceled"));
        return false;
    case JobPlan::Result::Blocked:
        break;
    }
    // A missing model is told in words of its own, with the file in the log and the key in the
    // status panel; the other problems come as ready sentences.
    if (m_plan.modelProblem != JobPlan::ModelProblem::None) {
        appendLog(QStringLiteral("The model file %1 is missing: put it back, or choose another "
                                 "model.")
                      .arg(modelFile));
        setStatusText(
            QStringLiteral("Transcription could not start: the %1 model is missing").arg(modelKey));
        return false;
    }
    for (const QString& problem : m_plan.problems)
        appendLog(problem);
    // The advice may be wider than the log: the status bar has it too, whole in its tooltip.
    setStatusText(m_plan.problems.isEmpty() ? jobtexts::notStartedStatus()
                                            : jobtexts::notStartedStatus() + QStringLiteral(". ") +
                                                  m_plan.problems.first());
    return false;
}

// A close requested while the question was open counts as No, so that no job starts in a window
// that is about to go.
bool TFormWhisper::goOnDespiteMismatch(const QString&, const QString&) {
    const bool goOn = askDuringJob([this] {
        return m_dialogs.confirm(QStringLiteral("Model and language are not compatible"),
                                 QStringLiteral("You have either chosen a multilingual model "
                                                "with English or a specific model for English "
                                                "and a different language. Do you want to "
                                                "continue anyway?"));
    });
    return goOn && !m_closeRequested;
}

JobQuestions::Existing TFormWhisper::existingTranscripts(const QStringList&) {
    const bool overwrite = askDuringJob([this] {
        return m_dialogs.confirm(QStringLiteral("Confirm?"),
                                 QStringLiteral("Subtitle files already exist for this audio: do "
                                                "you want to overwrite them?"));
    });
    // Closed without an answer because the program is to end: nothing is replaced.
    return overwrite && !m_closeRequested ? Existing::Overwrite : Existing::Fail;
}

// Starts either the waiting queue or the loaded file; waiting files take precedence. The plan is
// made first in both cases, since the queue runs with it too. For a single file an interrupted job
// is settled next, and then the pipeline takes over and reports through its signals.
void TFormWhisper::ButtonTranscribeClick() {
    if (refuseWhileBusy())
        return;
    if (!planJob())
        return;
    if (m_queue->hasWaiting()) {
        // The whole queue runs with the choices of this moment.
        if (m_plan.choices.diarize)
            appendLog(QStringLiteral("Speaker diarization: activated"));
        if (m_plan.choices.speakers.enabled)
            appendLog(m_plan.choices.speakers.logLine());
        // The queue may put questions of its own while it starts, so the call is counted as one
        // and a close waits until it returns.
        if (askDuringJob([this] { return m_queue->start(m_plan); })) {
            forgetLoadedFile();
            // The close arrived during the start. The queue is running by now, so it is cancelled,
            // and its end closes the window.
            if (m_closeRequested)
                m_queue->cancel();
        } else {
            setStatusText(QStringLiteral("Transcription has been canceled"));
        }
        applyActivity();
        return;
    }
    m_job = m_planner->jobFor(m_plan, mediaFile, {wavFile, outputBase});
    // No value means that the job was called off at the question, an empty text that there is
    // nothing to tell, and other text is a line for the log.
    const std::optional<QString> resumeLine = m_pipeline->settleResume(
        m_job, [this](const ResumeOffer& offer) { return resumeLast(offer); });
    // The answer given at the load serves one start; a later one has to ask again.
    m_resumeAnswered = false;
    if (!resumeLine) {
        // Called directly, although it also handles a pipeline signal, because its endOfJob() lets
        // a waiting close go ahead.
        transcriptionCancelled();
        return;
    }
    if (!resumeLine->isEmpty())
        appendLog(*resumeLine);
    // Copied at the start, so a change in the settings window during the job counts from the next
    // job on.
    m_openFolderWhenDone = recognizerOptions.openFolderWhenDone;
    m_rerun = false;
    // The end of the job gives Transcribe back, as after any transcription.
    m_transcribeOffered = true;
    // The window goes along as the one to ask, which transcribeAgainOnProcessor() leaves out
    // because the questions have been answered by then.
    m_pipeline->run(m_job, this);
}

void TFormWhisper::forgetLoadedFile() {
    // The queue converts its files through the same pipeline, which lets the loaded file's
    // WAV go: Transcribe must not run a file the window no longer holds. mediaFile stays, so
    // that the next load keeps the queue's lines in the log.
    EditFileName->clear();
    m_transcribeOffered = false;
    wavFile.clear();
    outputBase.clear();
}

void TFormWhisper::transcriptionPrepared(const QStringList& notes) {
    // A second run on the processor has the same choices, and the first run has logged these
    // lines.
    if (m_rerun)
        return;
    if (m_plan.choices.diarize)
        appendLog(QStringLiteral("Speaker diarization: activated"));
    if (m_plan.choices.speakers.enabled)
        appendLog(m_plan.choices.speakers.logLine());
    for (const QString& line : notes)
        appendLog(line);
}

void TFormWhisper::transcriptionCancelled() {
    setStatusText(QStringLiteral("Transcription has been canceled"));
    endOfJob();
}

// The last report before the recognizer works: the notes, the time to expect and the command line.
// The estimate is left out in a rerun on the processor, and a WAV whose length cannot be read
// counts as 0 seconds.
void TFormWhisper::transcriptionStarting(const QStringList& notes, const QString& argumentText) {
    for (const QString& line : notes)
        appendLog(line);
    // Before a long job: what the speed check measured for this model here.
    if (const QString expected = expectedTimeNote(
            m_job.choices.modelFile, wavDurationSeconds(m_job.converted.wavFile).value_or(0),
            speedRecordsFile());
        !m_rerun && !expected.isEmpty())
        appendLog(expected);
    setStatusText(QStringLiteral("Model: ") + modelKey + QStringLiteral(", language: ") +
                  languageCode);
    appendLog(paths::fileNameWithoutExtension(whisperExe) + QLatin1Char(' ') + argumentText);
    setStatusText(QStringLiteral("Transcription in progress..."));
}

void TFormWhisper::transcribeAgainOnProcessor() {
    // The file was converted for the failed job and is still there; the overwrite question
    // was answered for it, and the failed job replaced no transcript.
    m_job = m_planner->onProcessor(m_job, m_plan);
    // Tells transcriptionPrepared() and transcriptionStarting() not to repeat what the first run
    // logged; the next ordinary start clears it.
    m_rerun = true;
    m_transcribeOffered = true;
    appendLog(devicetexts::rerunLine());
    m_pipeline->run(m_job);
}

// Sends the stop to whatever is running. The queue is asked before the pipeline, as activity()
// does, because stopping the pipeline alone is not the same as ending the queue. In other states
// the click has no effect.
void TFormWhisper::ButtonStopTranscribingClick() {
    if (activity() == Activity::SpeedCheck)
        m_speedCheck->stop();
    else if (activity() == Activity::Queue)
        m_queue->stop();
    else if (activity() == Activity::Transcribing)
        m_pipeline->stop();
}

void TFormWhisper::ButtonPauseClick() {
    togglePause();
}

// Switches between pause and resume for the button and for Ctrl+P. The shortcut works without a
// job too; then nothing is asked to pause, changed stays false and no line is logged.
void TFormWhisper::togglePause() {
    // The button follows the job, not the click; in a queue it pauses every file that runs.
    const bool inQueue = activity() == Activity::Queue && m_queue;
    const auto paused = [&] {
        return inQueue ? m_queue->isPaused() : m_pipeline->isPaused();
    };
    const bool wanted = !paused();
    const bool changed =
        inQueue ? m_queue->setPaused(wanted)
                : activity() == Activity::Transcribing && m_pipeline->setPaused(wanted);
    // Asks for the state again after the attempt, so the button shows what the job does even if
    // the request was not taken.
    showPauseState(paused());
    if (changed)
        appendLog(wanted ? QStringLiteral("Transcription paused")
                         : QStringLiteral("Transcription resumed"));
}

void TFormWhisper::showPauseState(bool paused) {
    StatusBar->pauseButton()->setChecked(paused);
    StatusBar->pauseButton()->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
}

void TFormWhisper::queueEnded(const QString& summary) {
    appendLog(summary);
    setStatusText(summary);
    endOfJob();
}

// Shows the progress of a single job or of the queue, which both send this report. Without a
// percentage the bar is hidden, since there is nothing to measure.
void TFormWhisper::showProgress(const TranscriptionProgressReport& progress) {
    showPauseState(progress.paused);
    QProgressBar* bar = StatusBar->progressBar();
    if (!progress.percent) {
        bar->hide();
        return;
    }
    bar->setValue(*progress.percent);
    // %p is the progress bar's own placeholder for the percentage and %1 that of QString::arg(),
    // which leaves %p alone. At 42 percent with time left the bar reads "42% – … left"; while
    // paused no remaining time is given.
    if (progress.paused)
        bar->setFormat(QStringLiteral("%p% \u2013 paused"));
    else
        bar->setFormat(
            progress.remainingMs
                ? QStringLiteral("%p% \u2013 %1 left").arg(durationText(*progress.remainingMs))
                : QStringLiteral("%p%"));
    bar->show();
}

// Reports the end of a single job in a fixed order: log, link to the transcript, status, folder,
// and then endOfJob(), which frees the controls. Dialogs come after that, so the window is no
// longer busy while they are open.
void TFormWhisper::transcriptionEnded(const TranscriptionResult& result) {
    for (const QString& line : result.logLines())
        appendLog(line);
    // The viewer reads the SRT, else the VTT.
    QString offered;
    // The extensions form the outer loop, so an SRT wins wherever it stands: for a.vtt, a.srt the
    // link leads to a.srt.
    for (const QString& extension : {QStringLiteral(".srt"), QStringLiteral(".vtt")})
        for (const QString& transcript : result.transcripts)
            if (offered.isEmpty() && transcript.endsWith(extension))
                offered = transcript;
    if (result.succeeded() && !offered.isEmpty()) {
        // Remembered for each transcript, because the link may be clicked after another file has
        // been loaded and mediaFile has changed.
        m_mediaOfTranscript.insert(offered, mediaFile);
        MemoLog->appendLink(QStringLiteral("Open the transcript"), offered);
    }
    // Also after a failed start: nothing runs, the panel must not go on saying that
    // something does.
    setStatusText(result.statusText());
    if (!result.detectedLanguage.isEmpty())
        StatusBar->setPanelText(kLanguagePanel, QStringLiteral("Language: ") +
                                                    detectedLanguageText(result.detectedLanguage));
    if (result.succeeded() && m_openFolderWhenDone)
        m_desktop->openFolder(result.folder);
    endOfJob();
    if (result.outcome == TranscriptionResult::Outcome::FailedToStart)
        m_dialogs.errorReport(result.startFailure);
    for (const QString& line : result.deviceNotes)
        appendLog(line);
    // A closing window asks nothing more; the user decides whether to run it again.
    if (result.outcome != TranscriptionResult::Outcome::DeviceFailed || m_closeRequested)
        return;
    const QString device = m_job.choices.device ? m_job.choices.device->label() : QString();
    // Asked after the job has ended, so the user may close the window or something else may start
    // while the question is open. Both are checked again before the rerun, which relies on the
    // converted file of this job.
    if (askDuringJob([&] {
            return m_dialogs.confirm(devicetexts::rerunCaption(),
                                     devicetexts::rerunQuestion(result.deviceFailure, device));
        }) &&
        !m_closeRequested && !isBusy())
        transcribeAgainOnProcessor();
}

// --- Log, About ------------------------------------------------------------------------------

void TFormWhisper::ButtonClearClick() {
    MemoLog->clearLog();
}

void TFormWhisper::ButtonCopyToClipboardClick() {
    const QString text = MemoLog->text();
    // An empty log leaves the clipboard as it is.
    if (!text.isEmpty()) {
        MemoLog->selectAll();
        QGuiApplication::clipboard()->setText(withNativeLineEnds(text));
    }
    // Moving the caret to the end also takes away the selection made for copying.
    QTextCursor cursor = MemoLog->textCursor();
    cursor.movePosition(QTextCursor::End);
    MemoLog->setTextCursor(cursor);
    MemoLog->ensureCursorVisible();
    // The caret's line in view may leave the view a line short of the bottom, under the
    // horizontal scroll bar; the log shows its end and follows again.
    MemoLog->followEnd();
}

// Created at the first use and kept for later ones, so a session that opens no transcript does
// without it.
TranscriptViewers* TFormWhisper::transcriptViewers() {
    if (!m_viewers)
        m_viewers = new TranscriptViewers(nullptr, this);
    return m_viewers;
}

// A caller that knows the recording passes it. The link in the log does not have to: the recording
// is then looked up from what transcriptionEnded() stored, and is empty for an unknown transcript.
void TFormWhisper::openTranscript(const QString& transcript, const QString& media) {
    transcriptViewers()->open(transcript,
                              media.isEmpty() ? m_mediaOfTranscript.value(transcript) : media);
}

void TFormWhisper::ButtonAboutClick() {
    if (m_about)
        m_about->showOver(this);
}

// --- Settings window ------------------------------------------------------------------------

void TFormWhisper::ButtonModelsClick() {
    // The window is built at the first click and kept. The hooks let it act on this one without
    // knowing its class: choose a model, open a folder, ask for a measured speed, or start and
    // stop the speed check.
    if (!m_modelManager) {
        ModelManagerWindow::Hooks hooks;
        hooks.openFolder = [this](const QString& folder) {
            m_desktop->openFolder(folder);
        };
        hooks.use = [this](const DownloadableModel& model, const QString& path) {
            useModel(model, path);
        };
        hooks.speedHere = [this](const QString& path) {
            return speedHere(path);
        };
        hooks.speedCheck = [this] {
            speedCheckClick();
        };
        m_modelManager =
            new ModelManagerWindow(*m_modelsFolder, m_options.transfers, m_dialogs, hooks, this);
        m_modelManager->setKeptChecksums(KeptChecksums::besideSettings(IniConfig.iniFileName()));
        windowplacement::place(m_modelManager, this);
    }
    // Refreshed on every click, as files and results may have changed while the window was hidden.
    m_modelManager->refresh();
    m_modelManager->show();
    m_modelManager->raise();
    m_modelManager->activateWindow();
}

void TFormWhisper::ButtonRecordClick() {
    if (!m_recordingWindow) {
        RecordingWindow::Hooks hooks;
        // A function and not a fixed path, so that it reads the output folder from the settings
        // valid at the moment of the call.
        hooks.folder = [this] {
            return recordingplace::folder(
                recognizerOptions.outputDirectory,
                QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
        };
        hooks.finished = [this](const QString& file, bool transcribe) {
            loadRecording(file, transcribe);
        };
        hooks.transcribe = readSetting(IniConfig, settingskeys::kTranscribeRecording);
        // Written at once, unlike the choices of the main window, which FormClose() saves.
        hooks.transcribeChanged = [this](bool transcribe) {
            if (!IniConfig.writeValues(
                    {settingValue(settingskeys::kTranscribeRecording, transcribe)}))
                reportSettingsNotSaved();
        };
        m_recordingWindow = new RecordingWindow(
            RecordingMarks::besideSettings(IniConfig.iniFileName()), hooks, this);
        // Live captions are attached when the options supply both of these; without them the
        // window records only.
        if (m_options.loopback && m_options.freePort)
            new LiveCaptionsController(
                m_recordingWindow, [this] { return liveCaptionChoice(); }, m_options.loopback,
                m_options.freePort);
        windowplacement::place(m_recordingWindow, this);
    }
    m_recordingWindow->show();
    m_recordingWindow->raise();
    m_recordingWindow->activateWindow();
}

// Takes the checked radios rather than the members, because languageCode is updated when a job is
// planned and may lag behind the selection. The members serve if nothing is checked.
LiveCaptionChoice TFormWhisper::liveCaptionChoice() {
    QString key = modelKey;
    QString language = languageCode;
    if (const int row = checkedRow(m_languageRadios); row >= 0)
        language = kLanguages[row].code;
    if (const int row = checkedRow(m_modelRadios); row >= 0)
        key = models.key(row);
    return liveCaptionSetup(
        whisperExe, JobPlanner::modelFileFor(key, models[customModelKey()].fileName, modelsDir),
        language, recognizerOptions.threads, recognizeroptions::vadModelPath(modelsDir),
        recognizerOptions.voiceActivityDetection);
}

// Receives a finished recording and loads it the way a file from the command line is loaded. With
// transcribe set, conversionEnded() goes straight on to the transcription.
void TFormWhisper::loadRecording(const QString& file, bool transcribe) {
    if (!m_started || m_closeRequested)
        return;
    // A job under way keeps the window: the recording waits in its folder.
    if (isBusy()) {
        appendLog(QStringLiteral("The recording %1 was not loaded, as a job is under way: load "
                                 "it when the job has ended.")
                      .arg(file));
        return;
    }
    // Set before the load, so that it is in place when the conversion ends.
    m_transcribeWhenConverted = transcribe;
    openFromCommandLine({file});
    // Not busy means that no conversion has begun, for instance because the file was refused or
    // went to the waiting queue. The wish is withdrawn, or the next file loaded by hand would
    // start by itself.
    if (!isBusy())
        m_transcribeWhenConverted = false;
}

QString TFormWhisper::speedRecordsFile() const {
    return SpeedRecords::besideSettings(IniConfig.iniFileName());
}

// An empty text means that there is no measurement for this model yet.
QString TFormWhisper::speedHere(const QString& modelFile) const {
    const std::optional<SpeedRecord> record = SpeedRecords(speedRecordsFile()).forModel(modelFile);
    return record ? speedtexts::speed(record->speed()) : QString();
}

// Starts a timing of the downloaded speech models, or stops the one under way, so one button
// serves for both. The request is put together in full before anything starts, and the reasons not
// to start are shown in the models window.
void TFormWhisper::speedCheckClick() {
    if (activity() == Activity::SpeedCheck) {
        m_speedCheck->stop();
        return;
    }
    const auto tell = [this](const QString& text) {
        if (m_modelManager)
            m_modelManager->showSpeedCheck(text, false);
    };
    if (isBusy()) {
        tell(busyText());
        return;
    }
    SpeedCheckRequest request;
    request.whisperExe = whisperExe;
    // The catalogue gives the order; entries that are not speech models or have no file in the
    // folder are left out. Further models get the options of the custom entry, through which
    // useModel() would run them.
    for (const DownloadableModel& model : downloadableModels()) {
        const QString path = paths::join(modelsDir, model.fileName);
        if (model.speechModel && isModelFile(path))
            request.models << SpeedCheckModel{model.name, path,
                                              model.further ? customModelOptions() : QString()};
    }
    if (request.models.isEmpty()) {
        tell(QStringLiteral("No speech model has been downloaded yet."));
        return;
    }
    // The loaded file, once converted; else the sample, which is English.
    const bool loaded = m_transcribeOffered && !wavFile.isEmpty() && QFileInfo(wavFile).isFile();
    request.wavFile = loaded ? wavFile : speechSampleWav();
    // Stays 0 for the sample, so speedCheckModelFinished() gives no estimate for a file.
    request.mediaSeconds = loaded ? wavDurationSeconds(wavFile).value_or(0) : 0;
    const int row = checkedRow(m_languageRadios);
    request.languageCode = loaded && row >= 0 ? kLanguages[row].code : QStringLiteral("en");
    if (request.wavFile.isEmpty()) {
        tell(QStringLiteral("This build has no speech sample: load a file first."));
        return;
    }
    // What a job would add: the settings window's options and the device it would run on.
    TranscriptionChoices job;
    // Threads, extra arguments and environment are worked out on a scratch job and then copied, so
    // the timing runs under the conditions a real job would have.
    recognizeroptions::applyTo(job, recognizerOptions, modelsDir);
    applyDevice(job, decideDevice(readDeviceSettings(IniConfig), m_graphicsDevices).device,
                m_graphicsDevices);
    request.threads = job.threads;
    request.additionalArguments = job.additionalArguments;
    request.environment = job.environment;
    request.device = job.device;
    // Kept for modelInUse(), which has to protect each model of the check and not just the one
    // being timed.
    m_speedCheckFiles.clear();
    for (const SpeedCheckModel& model : request.models)
        m_speedCheckFiles << model.modelFile;
    appendLog(QStringLiteral("Speed check: %1 s of %2 with %3 models")
                  .arg(qRound(qMin(SpeedCheck::kSliceSeconds,
                                   loaded ? request.mediaSeconds : SpeedCheck::kSliceSeconds)))
                  .arg(loaded ? paths::fileName(mediaFile) : QStringLiteral("the speech sample"))
                  .arg(request.models.size()));
    if (!m_speedCheck->start(request)) {
        appendLog(m_speedCheck->failure());
        tell(m_speedCheck->failure());
        return;
    }
    setStatusText(QStringLiteral("Speed check in progress..."));
    applyActivity();
    if (m_modelManager)
        m_modelManager->showSpeedCheck(
            QStringLiteral("Timing %1 models\u2026").arg(request.models.size()), true);
}

void TFormWhisper::speedCheckModelFinished(const SpeedCheckResult& result) {
    QString line = result.model.name + QStringLiteral(": ");
    if (!result.succeeded) {
        line += QStringLiteral("failed: ") + result.failure;
    } else {
        line += QStringLiteral("%1 (%2 s for %3 s, threads: %4)")
                    .arg(speedtexts::speed(result.record.speed()))
                    .arg(result.record.elapsedSeconds, 0, 'f', 1)
                    .arg(qRound(result.record.audioSeconds))
                    .arg(result.record.threads);
        // The length of the file divided by the speed: a file of 600 s at speed 4 takes about 150
        // s.
        if (result.mediaSeconds > 0)
            line += QStringLiteral("; %1 for this file")
                        .arg(speedtexts::estimate(result.mediaSeconds / result.record.speed()));
        QString why;
        // A result that cannot be stored is logged, but still shown below, and the check goes on.
        if (!SpeedRecords(speedRecordsFile()).store(result.record, &why))
            appendLog(QStringLiteral("The result could not be kept in %1: %2")
                          .arg(speedRecordsFile(), why));
    }
    appendLog(line);
    if (m_modelManager)
        m_modelManager->showSpeedCheck(line, true);
}

// Handles both the regular end and a stop. endOfJob() comes last, as it may close the window if
// that was requested during the check.
void TFormWhisper::speedCheckFinished(bool stopped) {
    m_speedCheckFiles.clear();
    const QString text =
        stopped ? QStringLiteral("Speed check stopped") : QStringLiteral("Speed check done");
    appendLog(text);
    setStatusText(text);
    if (m_modelManager)
        m_modelManager->showSpeedCheck(text, false);
    endOfJob();
}

// Tells the models folder whether a file is being read. During the speed check that is each model
// it was given, otherwise the model planJob() settled on. Paths are compared as text, so both
// sides must be spelt the same way.
bool TFormWhisper::modelInUse(const QString& path) const {
    const Activity now = activity();
    if (now == Activity::SpeedCheck)
        return m_speedCheckFiles.contains(path);
    return (now == Activity::Transcribing || now == Activity::Queue) && modelFile == path;
}

void TFormWhisper::ButtonSettingsClick() {
    // Modal without a nested event loop: the answer arrives through accepted().
    auto* window = new SettingsWindow(m_dialogs, QThread::idealThreadCount(), this);
    // A new window is made for each click and deletes itself when closed, so nothing here keeps a
    // pointer to it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setOptions(recognizerOptions);
    window->setSpeakersOn(cbDiarize->isChecked());
    // The settings window is its parent, so the list goes when the window goes, and the handler
    // below can still read it when accepted() arrives.
    auto* devices = new DeviceCombo(window);
    devices->setDevices(m_graphicsDevices, readDeviceSettings(IniConfig));
    window->recognizerForm()->addRow(QStringLiteral("Run on:"), devices);
    connect(window, &QDialog::accepted, this, [this, window, devices] {
        // Only a pick of the user's is stored: an untouched list keeps the automatic choice.
        if (devices->wasChosen())
            storeDeviceChoice(IniConfig, devices->chosenName());
        // The settings' "no speakers" is the main window's switch turned off.
        cbDiarize->setChecked(window->speakersOn());
        settingsAccepted(window->options());
    });
    windowplacement::place(window, this);
    window->open();
}

void TFormWhisper::reportSettingsNotSaved() {
    const QString why = IniConfig.lastWriteError();
    m_dialogs.message(QStringLiteral("Your settings could not be saved to the file %1")
                          .arg(IniConfig.iniFileName()) +
                      (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
}

// The options take effect in memory before they are written, so they hold for this session even if
// the file cannot be saved.
void TFormWhisper::settingsAccepted(const RecognizerOptions& options) {
    recognizerOptions = options;
    if (!recognizeroptions::write(IniConfig, options))
        reportSettingsNotSaved();
}

void TFormWhisper::setStatusText(const QString& text) {
    StatusBar->setPanelText(0, text);
}

void TFormWhisper::appendLog(const QString& line) {
    MemoLog->appendLine(line);
}

// --- Window events --------------------------------------------------------------------------

void TFormWhisper::resizeEvent(QResizeEvent* event) {
    // FormResize() comes last because it reads the width of the status bar: at 800 with panels of
    // 150 and 130, the first panel gets 520.
    QWidget::resizeEvent(event);
    m_anchors->apply(size());
    FormResize();
}

void TFormWhisper::FormResize() {
    // The first panel takes whatever the model and language panels leave.
    StatusBar->setPanelWidth(0, StatusBar->width() - StatusBar->panelWidth(1) -
                                    StatusBar->panelWidth(2));
}

// Ends the program without the question about a running queue. What runs is still stopped first,
// so the window may stay open until that has ended.
void TFormWhisper::requestEnd() {
    m_endRequested = true;
    close();
}

void TFormWhisper::closeEvent(QCloseEvent* event) {
    // A question of a job is open: its answer becomes the safe one (no overwrite, no job),
    // and the close follows once it is handled.
    if (m_openQuestions > 0) {
        // The request is only noted; askDuringJob() closes the window once the answer has been
        // handled.
        m_closeRequested = true;
        event->ignore();
        return;
    }
    // A running child is stopped first; the window closes once it has ended, so that no
    // child outlives the window and the WAV it reads can be deleted.
    if (isBusy()) {
        // The close is put off, not dropped: endOfJob() repeats it when the child has ended.
        // Further attempts in the meantime change nothing, as the stop is already on its way.
        event->ignore();
        if (m_closeRequested)
            return;
        if (activity() == Activity::Queue) {
            // Answering No leaves the queue running and the window open. The question is left out
            // when requestEnd() asked for the close.
            if (!m_endRequested &&
                !m_dialogs.confirm(QStringLiteral("Close Varundo?"),
                                   QStringLiteral("Files of the queue are still being "
                                                  "transcribed. Do you want to stop and close?")))
                return;
            // Set before the queue is cancelled, because endOfJob() reads it and the end may come
            // at once.
            m_closeRequested = true;
            m_queue->cancel();
            return;
        }
        m_closeRequested = true;
        if (activity() == Activity::SpeedCheck)
            m_speedCheck->stop();
        else
            m_pipeline->stop();
        return;
    }
    // Reached when nothing runs and no question is open, so the choices are saved once, at the
    // close that really happens.
    FormClose();
    // The models window goes with the program; a download running there is cancelled.
    if (m_modelManager)
        m_modelManager->close();
    // A recording under way ends with its file whole.
    if (m_recordingWindow)
        m_recordingWindow->close();
    event->accept();
}
