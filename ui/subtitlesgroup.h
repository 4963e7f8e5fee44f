#pragma once

#include "core/jobs/recognizeroptions.h"

#include <QGroupBox>

class QCheckBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;

// The settings window's "Subtitles" group: the rules the program cuts SRT, VTT and ASS
// subtitles by, or "Off" for the recognizer's own segments, and precise word timing.
class SubtitlesGroup final : public QGroupBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubtitlesGroup)
public:
    explicit SubtitlesGroup(QWidget* parent = nullptr);

    void setOptions(const RecognizerOptions& options);
    // Sets the group's options into options, leaving the others as they are.
    void readInto(RecognizerOptions& options) const;

    QRadioButton* rbSubtitlesOff = nullptr;
    QRadioButton* rbSubtitleRules = nullptr;
    QSpinBox* SpinLineChars = nullptr;
    QSpinBox* SpinLines = nullptr;
    QSpinBox* SpinCharsPerSecond = nullptr;
    QDoubleSpinBox* SpinMinDuration = nullptr;
    QDoubleSpinBox* SpinMaxDuration = nullptr;
    QSpinBox* SpinMinGap = nullptr;
    QCheckBox* cbPreciseWordTiming = nullptr;

private:
    void updateEnabled();
};
