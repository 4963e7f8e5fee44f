#include "ui/viewer/transcribeagaindialog.h"

#include "core/jobs/recognizeroptions.h"
#include "core/models/downloadablemodels.h"
#include "core/pipeline/jobquestions.h"
#include "core/settings/inistore.h"
#include "core/settings/savedchoices.h"
#include "core/transcripts/transcripttimes.h"
#include "platform/paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The planner's one question here, put to the user; nothing exists to overwrite in the
// stretch's own folder.
class DialogQuestions final : public JobQuestions {
public:
    explicit DialogQuestions(Dialogs& dialogs)
        : m_dialogs(dialogs) {}
    bool goOnDespiteMismatch(const QString& modelName, const QString& languageCode) override {
        return m_dialogs.confirm(QStringLiteral("Transcribe again"),
                                 QStringLiteral("The model %1 and the language %2 do not fit "
                                                "together. Transcribe anyway?")
                                     .arg(modelName, languageCode));
    }
    Existing existingTranscripts(const QStringList&) override { return Existing::Overwrite; }

private:
    Dialogs& m_dialogs;
};

} // namespace

TranscribeAgainDialog::TranscribeAgainDialog(Dialogs& dialogs, const ToolLocations& tools,
                                             const QString& settingsFile, const Stretch& stretch,
                                             ProcessRunnerFactory runnerFactory, QWidget* parent)
    : QDialog(parent)
    , m_dialogs(dialogs)
    , m_stretch(stretch) {
    setWindowTitle(QStringLiteral("Transcribe again"));
    m_job = new StretchTranscription(tools.ffmpegExe, tools.whisperExe, tools.modelsDir,
                                     settingsFile, std::move(runnerFactory), this);
    connect(m_job, &StretchTranscription::progressChanged, this,
            &TranscribeAgainDialog::showProgress);
    connect(m_job, &StretchTranscription::finished, this, &TranscribeAgainDialog::jobEnded);

    const int rows = stretch.lastRow - stretch.firstRow + 1;
    LabelStretch =
        new QLabel(QStringLiteral("%1 from %2 to %3 (with the pauses around: %4 to %5)")
                       .arg(rows == 1 ? QStringLiteral("Segment %1").arg(stretch.firstRow + 1)
                                      : QStringLiteral("Segments %1 to %2")
                                            .arg(stretch.firstRow + 1)
                                            .arg(stretch.lastRow + 1),
                            transcripttimes::display(stretch.firstStartMs),
                            transcripttimes::display(stretch.lastEndMs),
                            transcripttimes::display(stretch.range.fromMs),
                            transcripttimes::display(stretch.range.toMs)),
                   this);
    LabelStretch->setObjectName(QStringLiteral("LabelStretch"));
    LabelStretch->setWordWrap(true);
    IniStore settings;
    settings.setIniFileName(settingsFile);
    ComboModel = new QComboBox(this);
    ComboModel->setObjectName(QStringLiteral("ComboModel"));
    fillModels(tools.modelsDir, readSavedChoices(settings).modelKey);
    EditVocabulary = new QLineEdit(recognizeroptions::read(settings).vocabulary, this);
    EditVocabulary->setObjectName(QStringLiteral("EditVocabulary"));
    EditVocabulary->setPlaceholderText(QStringLiteral("Names and terms, separated by commas"));
    // English is not translated into English.
    const bool english = stretch.languageCode == QLatin1String("en");
    CheckTranslate = new QCheckBox(QStringLiteral("Translate into English"), this);
    CheckTranslate->setObjectName(QStringLiteral("CheckTranslate"));
    CheckTranslate->setChecked(!english && stretch.translated.value_or(false));
    CheckTranslate->setEnabled(!english);
    LabelTranslate = new QLabel(
        QStringLiteral("Whether this transcript was translated into English is not known "
                       "(there is no JSON transcript beside it): tick this if it was."),
        this);
    LabelTranslate->setObjectName(QStringLiteral("LabelTranslate"));
    LabelTranslate->setWordWrap(true);
    LabelTranslate->setVisible(!english && !stretch.translated);
    m_controls = new JobControls(this);
    Progress = m_controls->Progress;
    LabelStatus = m_controls->LabelStatus;
    ButtonStart = m_controls->ButtonStart;
    ButtonStop = m_controls->ButtonStop;
    connect(ButtonStart, &QPushButton::clicked, this, &TranscribeAgainDialog::ButtonStartClick);
    connect(ButtonStop, &QPushButton::clicked, this, &TranscribeAgainDialog::ButtonStopClick);
    connect(m_controls->ButtonClose, &QPushButton::clicked, this, &TranscribeAgainDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Model:"), ComboModel);
    form->addRow(QStringLiteral("Vocabulary:"), EditVocabulary);
    form->addRow(QString(), CheckTranslate);
    form->addRow(QString(), LabelTranslate);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelStretch);
    layout->addLayout(form);
    layout->addWidget(m_controls);
    setRunning(false);
    if (ComboModel->count() == 0)
        LabelStatus->setText(QStringLiteral("No model has been downloaded: the Models window "
                                            "of the main window downloads them."));
    resize(520, sizeHint().height());
}

TranscribeAgainDialog::~TranscribeAgainDialog() = default;

// The speech models in the models folder, the one the main window uses first.
void TranscribeAgainDialog::fillModels(const QString& modelsDir, const QString& savedModel) {
    for (const DownloadableModel& model : downloadableModels()) {
        if (!model.speechModel || !QFileInfo(paths::join(modelsDir, model.fileName)).isFile())
            continue;
        ComboModel->addItem(model.name, model.key);
        if (model.key == savedModel)
            ComboModel->setCurrentIndex(ComboModel->count() - 1);
    }
}

void TranscribeAgainDialog::setRunning(bool running) {
    m_controls->setRunning(running, ComboModel->count() > 0);
    ComboModel->setEnabled(!running);
    EditVocabulary->setEnabled(!running);
    CheckTranslate->setEnabled(!running && m_stretch.languageCode != QLatin1String("en"));
}

void TranscribeAgainDialog::ButtonStartClick() {
    if (m_job->isRunning() || ComboModel->count() == 0)
        return;
    StretchRequest request;
    request.mediaFile = m_stretch.mediaFile;
    request.modelKey = ComboModel->currentData().toString();
    request.vocabulary = EditVocabulary->text().trimmed();
    request.languageCode = m_stretch.languageCode;
    request.translate = CheckTranslate->isChecked();
    request.diarize = m_stretch.diarize;
    request.range = m_stretch.range;
    DialogQuestions questions(m_dialogs);
    QString error;
    Progress->setValue(0);
    if (!m_job->start(request, questions, &error)) {
        LabelStatus->setText(error);
        if (!error.isEmpty())
            m_dialogs.message(
                QStringLiteral("The stretch cannot be transcribed again: %1").arg(error));
        return;
    }
    setRunning(true);
}

void TranscribeAgainDialog::ButtonStopClick() {
    m_job->stop();
}

void TranscribeAgainDialog::showProgress(const QString& text, std::optional<int> percent) {
    if (percent) {
        Progress->setValue(*percent);
        LabelStatus->setText(QStringLiteral("%1 %2 % of the stretch").arg(text).arg(*percent));
    } else {
        LabelStatus->setText(text);
    }
}

void TranscribeAgainDialog::jobEnded(const StretchResult& result) {
    setRunning(false);
    emit ended(result);
    switch (result.outcome) {
    case StretchResult::Outcome::Transcribed:
        Progress->setValue(100);
        LabelStatus->setText(QStringLiteral("Transcribed again"));
        emit transcribed(m_stretch, result);
        accept();
        return;
    case StretchResult::Outcome::Stopped:
        LabelStatus->setText(QStringLiteral("Stopped: nothing was changed"));
        return;
    case StretchResult::Outcome::Failed:
        LabelStatus->setText(result.error);
        m_dialogs.message(QStringLiteral("The stretch could not be transcribed again: %1 "
                                         "Nothing was changed.")
                              .arg(result.error));
        return;
    }
}

void TranscribeAgainDialog::reject() {
    // Closing stops the job; the dialog goes once it has ended.
    if (m_job->isRunning()) {
        connect(this, &TranscribeAgainDialog::ended, this, &QDialog::reject,
                Qt::SingleShotConnection);
        m_job->stop();
        return;
    }
    QDialog::reject();
}
