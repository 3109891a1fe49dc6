#include "ui/ekos_proxy_gui.h"

EkosProxyGUI::EkosProxyGUI(QWidget* parent) : QMainWindow(parent) { setWindowTitle(QStringLiteral("Corvalen")); }
