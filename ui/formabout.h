#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About window: created once, hidden; shown modeless and on top, hidden again by Close.
class TFormAbout final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormAbout)
public:
    explicit TFormAbout(QWidget* parent = nullptr);

    void FormCreate();
    void btnCloseAboutBoxClick() { hide(); }
    // Shows the window centred on the given one and brings it to the front.
    void showOver(QWidget* owner);

    static QString descriptionText();

    QLabel* stTitle = nullptr;
    QLabel* stDescription = nullptr;
    QPushButton* btnCloseAboutBox = nullptr;
};
