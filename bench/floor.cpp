// The floor for start-up and memory: the least a Qt Widgets program with a window of text
// and a button costs, built the same way as the program.
#include "firstframe.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstFrameProbe probe(1000);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A minimal Qt Widgets window"), &window));
    layout->addWidget(new QPushButton(QStringLiteral("OK"), &window));
    window.resize(795, 639);
    window.show();
    return QApplication::exec();
}
