#include "ui/settingswindow.h"

#include "platform/dialogs.h"
#include "ui/subtitlesgroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

template <typename Widget> Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

SettingsWindow::SettingsWindow(Dialogs& dialogs, int processorCount, QWidget* parent)
    : QDialog(parent)
    , m_dialogs(dialogs) {
    setObjectName(QStringLiteral("FormSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setModal(true);

    auto* buttons = named(
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this),
        "ButtonsSettings");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->addWidget(createRecognizerGroup(processorCount));
    GroupSubtitles = new SubtitlesGroup(this);
    column->addWidget(GroupSubtitles);
    column->addWidget(createSpeakerGroup());
    column->addWidget(createFormatGroup());
    column->addWidget(createOutputGroup());
    column->addStretch(1);
    column->addWidget(buttons);
    setOptions(RecognizerOptions());
}

QWidget* SettingsWindow::createRecognizerGroup(int processorCount) {
    auto* group = named(new QGroupBox(QStringLiteral("Recognizer"), this), "GroupRecognizer");
    m_recognizerForm = new QFormLayout(group);

    ComboThreads = named(new QComboBox(group), "ComboThreads");
    ComboThreads->addItem(QStringLiteral("Automatic"), 0);
    for (int n = 1; n <= qMax(1, processorCount); ++n)
        ComboThreads->addItem(QString::number(n), n);
    ComboThreads->setToolTip(QStringLiteral("How many processor threads the recognizer uses; "
                                            "\"Automatic\" chooses for this computer"));
    m_recognizerForm->addRow(QStringLiteral("Threads:"), ComboThreads);

    cbVoiceActivity =
        named(new QCheckBox(QStringLiteral("Skip silence (voice activity detection)"), group),
              "cbVoiceActivity");
    cbVoiceActivity->setToolTip(
        QStringLiteral("Transcribes only the parts with speech. Needs the voice activity model "
                       "%1 in the models folder (\"Models\u2026\")")
            .arg(recognizeroptions::vadModelFileName()));
    m_recognizerForm->addRow(cbVoiceActivity);

    cbAvoidRepetition =
        named(new QCheckBox(QStringLiteral("Avoid repetition loops"), group), "cbAvoidRepetition");
    cbAvoidRepetition->setToolTip(
        QStringLiteral("Keeps the model from repeating a phrase over and over on silence and "
                       "long recordings"));
    m_recognizerForm->addRow(cbAvoidRepetition);
    cbSplitLongRecordings =
        named(new QCheckBox(QStringLiteral("Split long recordings at pauses"), group),
              "cbSplitLongRecordings");
    cbSplitLongRecordings->setToolTip(
        QStringLiteral("Cuts a recording of several minutes at its pauses and transcribes the "
                       "pieces side by side: faster on many cores; the text at each cut can "
                       "differ from one piece."));
    m_recognizerForm->addRow(cbSplitLongRecordings);
    cbGreedyDecoding =
        named(new QCheckBox(QStringLiteral("Faster decoding (greedy)"), group), "cbGreedyDecoding");
    cbGreedyDecoding->setToolTip(
        QStringLiteral("Takes the likeliest word at each step instead of comparing five "
                       "candidates: faster, but the accuracy may drop."));
    m_recognizerForm->addRow(cbGreedyDecoding);

    EditVocabulary = named(new QLineEdit(group), "EditVocabulary");
    EditVocabulary->setPlaceholderText(QStringLiteral("Names and terms, e.g. Varundo, GGML"));
    EditVocabulary->setToolTip(
        QStringLiteral("Given to the recognizer as its initial prompt, so that it spells these "
                       "names and terms as written here"));
    m_recognizerForm->addRow(QStringLiteral("Vocabulary:"), EditVocabulary);
    return group;
}

QWidget* SettingsWindow::createFormatGroup() {
    auto* group =
        named(new QGroupBox(QStringLiteral("More transcript formats"), this), "GroupFormats");
    auto* column = new QVBoxLayout(group);
    auto* row = new QHBoxLayout;
    cbJson = named(new QCheckBox(QStringLiteral("JSON"), group), "cbJson");
    cbCsv = named(new QCheckBox(QStringLiteral("CSV"), group), "cbCsv");
    cbLrc = named(new QCheckBox(QStringLiteral("LRC lyrics"), group), "cbLrc");
    cbAss = named(new QCheckBox(QStringLiteral("ASS"), group), "cbAss");
    cbKaraoke = named(new QCheckBox(QStringLiteral("Karaoke (ASS and VTT)"), group), "cbKaraoke");
    for (QCheckBox* box : {cbJson, cbCsv, cbLrc, cbAss, cbKaraoke})
        row->addWidget(box);
    row->addStretch(1);
    column->addLayout(row);

    auto* documents = new QHBoxLayout;
    documents->addWidget(new QLabel(QStringLiteral("Documents:"), group));
    cbDocx = named(new QCheckBox(QStringLiteral("DOCX"), group), "cbDocx");
    cbOdt = named(new QCheckBox(QStringLiteral("ODT"), group), "cbOdt");
    cbPdf = named(new QCheckBox(QStringLiteral("PDF"), group), "cbPdf");
    cbHtml = named(new QCheckBox(QStringLiteral("HTML"), group), "cbHtml");
    for (QCheckBox* box : {cbDocx, cbOdt, cbPdf, cbHtml})
        documents->addWidget(box);
    documents->addStretch(1);
    column->addLayout(documents);

    auto* layout = new QHBoxLayout;
    cbDocumentTimes = named(new QCheckBox(QStringLiteral("with times"), group), "cbDocumentTimes");
    cbDocumentSpeakers =
        named(new QCheckBox(QStringLiteral("with speakers"), group), "cbDocumentSpeakers");
    layout->addWidget(cbDocumentTimes);
    layout->addWidget(cbDocumentSpeakers);
    layout->addStretch(1);
    column->addLayout(layout);
    return group;
}

QWidget* SettingsWindow::createSpeakerGroup() {
    auto* group =
        named(new QGroupBox(QStringLiteral("Speaker diarization"), this), "GroupSpeakers");
    auto* row = new QHBoxLayout(group);
    rbNoSpeakers = named(new QRadioButton(QStringLiteral("no speakers"), group), "rbNoSpeakers");
    rbStereoChannels =
        named(new QRadioButton(QStringLiteral("stereo channels"), group), "rbStereoChannels");
    rbStereoChannels->setToolTip(
        QStringLiteral("One speaker per channel of a stereo recording (the recognizer's own); "
                       "a mono recording has no speakers to tell apart"));
    rbFindSpeakers =
        named(new QRadioButton(QStringLiteral("find speakers"), group), "rbFindSpeakers");
    rbFindSpeakers->setToolTip(
        QStringLiteral("Tells the voices of any recording apart. Needs the speaker models in "
                       "the models folder (\"Models\u2026\")"));
    ComboSpeakerCount = named(new QComboBox(group), "ComboSpeakerCount");
    ComboSpeakerCount->addItem(QStringLiteral("automatic"), 0);
    for (int n = speakerkinds::kFewestSpeakers; n <= speakerkinds::kMostSpeakers; ++n)
        ComboSpeakerCount->addItem(QString::number(n), n);
    ComboSpeakerCount->setToolTip(
        QStringLiteral("How many people speak; \"automatic\" lets the speaker finder guess"));
    for (QWidget* widget :
         {static_cast<QWidget*>(rbNoSpeakers), static_cast<QWidget*>(rbStereoChannels),
          static_cast<QWidget*>(rbFindSpeakers)})
        row->addWidget(widget);
    row->addWidget(new QLabel(QStringLiteral("Speakers:"), group));
    row->addWidget(ComboSpeakerCount);
    row->addStretch(1);
    connect(rbFindSpeakers, &QRadioButton::toggled, this, &SettingsWindow::updateSpeakerCount);
    return group;
}

void SettingsWindow::updateSpeakerCount() {
    ComboSpeakerCount->setEnabled(rbFindSpeakers->isChecked());
}

void SettingsWindow::setSpeakersOn(bool on) {
    if (!on)
        rbNoSpeakers->setChecked(true);
    else
        (m_speakerKind == speakerkinds::findSpeakers() ? rbFindSpeakers : rbStereoChannels)
            ->setChecked(true);
    updateSpeakerCount();
}

bool SettingsWindow::speakersOn() const {
    return !rbNoSpeakers->isChecked();
}

QWidget* SettingsWindow::createOutputGroup() {
    auto* group = named(new QGroupBox(QStringLiteral("Where transcripts go"), this), "GroupOutput");
    auto* column = new QVBoxLayout(group);
    rbNextToMedia =
        named(new QRadioButton(QStringLiteral("Next to the media file"), group), "rbNextToMedia");
    column->addWidget(rbNextToMedia);

    auto* folderRow = new QHBoxLayout;
    rbOutputFolder =
        named(new QRadioButton(QStringLiteral("In this folder:"), group), "rbOutputFolder");
    EditOutputFolder = named(new QLineEdit(group), "EditOutputFolder");
    EditOutputFolder->setReadOnly(true);
    EditOutputFolder->setMinimumWidth(260);
    ButtonChooseFolder =
        named(new QPushButton(QStringLiteral("Choose\u2026"), group), "ButtonChooseFolder");
    folderRow->addWidget(rbOutputFolder);
    folderRow->addWidget(EditOutputFolder, 1);
    folderRow->addWidget(ButtonChooseFolder);
    column->addLayout(folderRow);

    cbOpenFolder = named(
        new QCheckBox(QStringLiteral("Open the folder when the transcripts are ready"), group),
        "cbOpenFolder");
    column->addWidget(cbOpenFolder);

    connect(ButtonChooseFolder, &QPushButton::clicked, this,
            &SettingsWindow::ButtonChooseFolderClick);
    connect(rbOutputFolder, &QRadioButton::clicked, this, &SettingsWindow::rbOutputFolderClick);
    return group;
}

void SettingsWindow::setOptions(const RecognizerOptions& options) {
    const int threads = ComboThreads->findData(options.threads);
    // A stored count beyond this computer's processors shows as the largest one offered.
    ComboThreads->setCurrentIndex(threads >= 0 ? threads : ComboThreads->count() - 1);
    cbVoiceActivity->setChecked(options.voiceActivityDetection);
    cbAvoidRepetition->setChecked(options.avoidRepetition);
    cbSplitLongRecordings->setChecked(options.splitLongRecordings);
    cbGreedyDecoding->setChecked(options.greedyDecoding);
    EditVocabulary->setText(options.vocabulary);
    cbJson->setChecked(options.formats.json);
    cbCsv->setChecked(options.formats.csv);
    cbLrc->setChecked(options.formats.lrc);
    cbDocx->setChecked(options.formats.docx);
    cbOdt->setChecked(options.formats.odt);
    cbPdf->setChecked(options.formats.pdf);
    cbHtml->setChecked(options.formats.html);
    cbDocumentTimes->setChecked(options.documentTimes);
    cbDocumentSpeakers->setChecked(options.documentSpeakers);
    cbAss->setChecked(options.formats.ass);
    cbKaraoke->setChecked(options.formats.karaoke);
    GroupSubtitles->setOptions(options);
    EditOutputFolder->setText(options.outputDirectory);
    (options.outputDirectory.isEmpty() ? rbNextToMedia : rbOutputFolder)->setChecked(true);
    cbOpenFolder->setChecked(options.openFolderWhenDone);
    m_speakerKind = options.speakerKind;
    const int count = ComboSpeakerCount->findData(options.speakerCount);
    ComboSpeakerCount->setCurrentIndex(qMax(0, count));
    setSpeakersOn(speakersOn());
}

RecognizerOptions SettingsWindow::options() const {
    RecognizerOptions options;
    options.threads = ComboThreads->currentData().toInt();
    options.voiceActivityDetection = cbVoiceActivity->isChecked();
    options.avoidRepetition = cbAvoidRepetition->isChecked();
    options.splitLongRecordings = cbSplitLongRecordings->isChecked();
    options.greedyDecoding = cbGreedyDecoding->isChecked();
    options.vocabulary = EditVocabulary->text().trimmed();
    options.formats.json = cbJson->isChecked();
    options.formats.csv = cbCsv->isChecked();
    options.formats.lrc = cbLrc->isChecked();
    options.formats.docx = cbDocx->isChecked();
    options.formats.odt = cbOdt->isChecked();
    options.formats.pdf = cbPdf->isChecked();
    options.formats.html = cbHtml->isChecked();
    options.documentTimes = cbDocumentTimes->isChecked();
    options.documentSpeakers = cbDocumentSpeakers->isChecked();
    options.formats.ass = cbAss->isChecked();
    options.formats.karaoke = cbKaraoke->isChecked();
    GroupSubtitles->readInto(options);
    if (rbOutputFolder->isChecked())
        options.outputDirectory = EditOutputFolder->text();
    options.openFolderWhenDone = cbOpenFolder->isChecked();
    options.speakerKind = rbFindSpeakers->isChecked()     ? speakerkinds::findSpeakers()
                          : rbStereoChannels->isChecked() ? speakerkinds::stereoChannels()
                                                          : m_speakerKind;
    options.speakerCount = ComboSpeakerCount->currentData().toInt();
    return options;
}

void SettingsWindow::ButtonChooseFolderClick() {
    QString folder = EditOutputFolder->text();
    if (m_dialogs.chooseFolder(QStringLiteral("Folder for the transcripts"), folder)) {
        EditOutputFolder->setText(folder);
        rbOutputFolder->setChecked(true);
    }
    // A folder radio without a folder would mean the media folder after all: say so.
    if (EditOutputFolder->text().isEmpty())
        rbNextToMedia->setChecked(true);
}

void SettingsWindow::rbOutputFolderClick() {
    if (EditOutputFolder->text().isEmpty())
        ButtonChooseFolderClick();
}
