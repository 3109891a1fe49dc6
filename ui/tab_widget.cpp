/*
 * Widens each tab by what its title gains in bold.
 */
#include "ui/tab_widget.h"

#include <QFontMetrics>

QSize BoldRoomTabBar::tabSizeHint(int index) const {
    QFont bold = font();
    bold.setBold(true);
    const QString title = tabText(index);
    // Negative when a font's bold is narrower; the tab then keeps Qt's own width.
    const int extra =
        QFontMetrics(bold).horizontalAdvance(title) - fontMetrics().horizontalAdvance(title);
    return QTabBar::tabSizeHint(index) + QSize(qMax(0, extra), 0);
}

TabWidget::TabWidget(QWidget* parent)
    : QTabWidget(parent) {
    // Qt requires this before any tab is added.
    setTabBar(new BoldRoomTabBar(this));
}
