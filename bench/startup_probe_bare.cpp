// The yardstick: an empty QMainWindow of the same size, built the same way.

#include "first_paint_report.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setFixedSize(480, 640);
    report_first_paint(window);
    window.show();
    return app.exec();
}
