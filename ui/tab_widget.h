#pragma once

// A tab widget whose tabs make room for their titles in bold, the style of the selected
// tab; Qt sizes tabs by the unselected font, which clips a selected title.

#include <QTabBar>
#include <QTabWidget>

class BoldRoomTabBar : public QTabBar {
    Q_OBJECT

public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override;
};

class TabWidget : public QTabWidget {
    Q_OBJECT

public:
    explicit TabWidget(QWidget* parent = nullptr);
};
