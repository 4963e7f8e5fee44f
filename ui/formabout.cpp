/*
 * Builds the About window with fixed positions and shows it over another window on request. The
 * constructor creates the labels and the button, then calls FormCreate(), which replaces the
 * provisional title with the version line. Closing hides the window, so the same object serves the
 * next showOver().
 */
#include "ui/formabout.h"

#include "core/version.h"
#include "platform/widgets/windowplacement.h"

#include <QLabel>
#include <QPushButton>

// CustomizeWindowHint drops the default title bar buttons and WindowTitleHint brings back just the
// title, so the Close button is the visible way out.
TFormAbout::TFormAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("About..."));
    setModal(false);
    // The controls below have absolute positions and no layout, so the size must not change.
    setFixedSize(599, 540);

    stTitle = new QLabel(QStringLiteral("Varundo"), this);
    stTitle->setObjectName(QStringLiteral("stTitle"));
    QFont bold = stTitle->font();
    bold.setBold(true);
    stTitle->setFont(bold);
    stTitle->setGeometry(8, 8, 580, 21);

    stDescription = new QLabel(descriptionText(), this);
    stDescription->setObjectName(QStringLiteral("stDescription"));
    stDescription->setWordWrap(true);
    stDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Lets the user copy the addresses out of the text.
    stDescription->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stDescription->setGeometry(8, 40, 580, 440);

    btnCloseAboutBox = new QPushButton(QStringLiteral("Close"), this);
    btnCloseAboutBox->setObjectName(QStringLiteral("btnCloseAboutBox"));
    btnCloseAboutBox->setGeometry(248, 490, 100, 31);
    connect(btnCloseAboutBox, &QPushButton::clicked, this, &TFormAbout::btnCloseAboutBoxClick);

    // Comes last, as it needs stTitle to exist.
    FormCreate();
}

void TFormAbout::FormCreate() {
    stTitle->setText(versionLine());
}

// Static, so the text can be had without a window. An empty line separates the paragraphs.
QString TFormAbout::descriptionText() {
    const QStringList paragraphs = {
        QStringLiteral("Varundo is a graphical user interface for whisper.cpp\u00B9, the "
                       "high-performance program that runs OpenAI's Whisper speech-recognition "
                       "models on an ordinary computer."),
        QStringLiteral("OpenAI Whisper\u00B2 is an automatic speech-recognition system based on "
                       "neural networks, trained on a large body of multilingual data and "
                       "released as open source."),
        QStringLiteral("Static builds\u00B3 of FFmpeg\u2074 convert your audio and video files to "
                       "a format the recogniser can use."),
        QStringLiteral("Varundo was written by its authors for the students and staff of the "
                       "institution it was made for, who wanted their recordings as text."),
        QStringLiteral("(1) Whisper.CPP: https://github.com/ggerganov/whisper.cpp\r\n"
                       "(2) OpenAI Whisper: https://github.com/openai/whisper\r\n"
                       "(3) FFMPEG static builds: https://johnvansickle.com/ffmpeg/\r\n"
                       "(4) FFMPEG: https://ffmpeg.org/"),
    };
    return paragraphs.join(QStringLiteral("\r\n\r\n"));
}

// The window is placed before it is shown, so it does not jump. Raising and activating matter when
// it is open already: show() alone would then change nothing.
void TFormAbout::showOver(QWidget* owner) {
    windowplacement::place(this, owner);
    show();
    raise();
    activateWindow();
}
