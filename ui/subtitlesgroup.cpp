#include "ui/subtitlesgroup.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

template <typename Widget> Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QSpinBox* countSpin(QWidget* parent, const char* name, int least, int most, const QString& unit) {
    auto* spin = named(new QSpinBox(parent), name);
    spin->setRange(least, most);
    spin->setSuffix(unit);
    return spin;
}

QDoubleSpinBox* secondsSpin(QWidget* parent, const char* name, double least, double most) {
    auto* spin = named(new QDoubleSpinBox(parent), name);
    spin->setRange(least, most);
    spin->setDecimals(1);
    spin->setSingleStep(0.1);
    spin->setSuffix(QStringLiteral(" s"));
    return spin;
}

} // namespace

SubtitlesGroup::SubtitlesGroup(QWidget* parent)
    : QGroupBox(QStringLiteral("Subtitles"), parent) {
    setObjectName(QStringLiteral("GroupSubtitles"));
    auto* column = new QVBoxLayout(this);
    rbSubtitlesOff =
        named(new QRadioButton(QStringLiteral("Off: the recognizer's own segments"), this),
              "rbSubtitlesOff");
    rbSubtitleRules = named(
        new QRadioButton(QStringLiteral("Cut SRT, VTT and ASS subtitles by these rules:"), this),
        "rbSubtitleRules");
    column->addWidget(rbSubtitlesOff);
    column->addWidget(rbSubtitleRules);

    auto* form = new QFormLayout;
    form->setContentsMargins(24, 0, 0, 0);
    SpinLineChars = countSpin(this, "SpinLineChars", 10, 200, QString());
    SpinLines = countSpin(this, "SpinLines", 1, 4, QString());
    SpinCharsPerSecond = countSpin(this, "SpinCharsPerSecond", 5, 60, QString());
    SpinMinDuration = secondsSpin(this, "SpinMinDuration", 0, 10);
    SpinMaxDuration = secondsSpin(this, "SpinMaxDuration", 1, 30);
    SpinMinGap = countSpin(this, "SpinMinGap", 0, 1000, QStringLiteral(" ms"));
    form->addRow(QStringLiteral("Characters per line:"), SpinLineChars);
    form->addRow(QStringLiteral("Lines per subtitle:"), SpinLines);
    form->addRow(QStringLiteral("Characters per second, at most:"), SpinCharsPerSecond);
    form->addRow(QStringLiteral("Shortest subtitle:"), SpinMinDuration);
    form->addRow(QStringLiteral("Longest subtitle:"), SpinMaxDuration);
    form->addRow(QStringLiteral("Gap between subtitles:"), SpinMinGap);
    column->addLayout(form);

    cbPreciseWordTiming =
        named(new QCheckBox(QStringLiteral("Precise word timing"), this), "cbPreciseWordTiming");
    cbPreciseWordTiming->setToolTip(
        QStringLiteral("Times each word by how the model's attention follows the audio "
                       "(slower; see the README)"));
    column->addWidget(cbPreciseWordTiming);

    connect(rbSubtitleRules, &QRadioButton::toggled, this, &SubtitlesGroup::updateEnabled);
    setOptions(RecognizerOptions());
}

void SubtitlesGroup::setOptions(const RecognizerOptions& options) {
    (options.subtitleRules ? rbSubtitleRules : rbSubtitlesOff)->setChecked(true);
    SpinLineChars->setValue(options.lineChars);
    SpinLines->setValue(options.subtitleLines);
    SpinCharsPerSecond->setValue(options.charsPerSecond);
    SpinMinDuration->setValue(options.minDurationMs / 1000.0);
    SpinMaxDuration->setValue(options.maxDurationMs / 1000.0);
    SpinMinGap->setValue(options.minGapMs);
    cbPreciseWordTiming->setChecked(options.preciseWordTiming);
    updateEnabled();
}

void SubtitlesGroup::readInto(RecognizerOptions& options) const {
    options.subtitleRules = rbSubtitleRules->isChecked();
    options.lineChars = SpinLineChars->value();
    options.subtitleLines = SpinLines->value();
    options.charsPerSecond = SpinCharsPerSecond->value();
    options.minDurationMs = qRound(SpinMinDuration->value() * 1000);
    options.maxDurationMs = qRound(SpinMaxDuration->value() * 1000);
    options.minGapMs = SpinMinGap->value();
    options.preciseWordTiming = cbPreciseWordTiming->isChecked();
}

void SubtitlesGroup::updateEnabled() {
    for (QWidget* spin :
         std::initializer_list<QWidget*>{SpinLineChars, SpinLines, SpinCharsPerSecond,
                                         SpinMinDuration, SpinMaxDuration, SpinMinGap})
        spin->setEnabled(rbSubtitleRules->isChecked());
}
