#pragma once

#include <QMainWindow>

// Placeholder until the window lands.
class EkosProxyGUI : public QMainWindow {
    Q_OBJECT

public:
    explicit EkosProxyGUI(QWidget* parent = nullptr);
};
