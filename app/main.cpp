#include "ui/ekos_proxy_gui.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    EkosProxyGUI window;
    window.show();
    return app.exec();
}
