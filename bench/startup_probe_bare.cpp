// The yardstick: an empty QMainWindow of the same size, built the same way. With the
// argument "label" it shows one line of text, which tells apart what any text costs (the
// font set-up) from what the program's own window costs.

#include "first_paint_report.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setFixedSize(480, 640);
    if (argc > 1 && std::strcmp(argv[1], "label") == 0)
        window.setCentralWidget(new QLabel(QStringLiteral("Corvalen")));
    report_first_paint(window);
    window.show();
    return app.exec();
}
