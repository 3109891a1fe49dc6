/*
 * Widens tabs for bold titles and drops layout requests that would change nothing: event()
 * compares the current size hints with those of the last layout request it let through.
 */
#include "ui/tab_widget.h"

#include <QEvent>
#include <QFontMetrics>

QSize BoldRoomTabBar::tabSizeHint(int index) const {
    QFont bold = font();
    bold.setBold(true);
    const QString title = tabText(index);
    // A title 64px wide, 70px in bold, adds 6; a bold font that is narrower adds 0.
    const int extra =
        QFontMetrics(bold).horizontalAdvance(title) - fontMetrics().horizontalAdvance(title);
    return QTabBar::tabSizeHint(index) + QSize(qMax(0, extra), 0);
}

TabWidget::TabWidget(QWidget* parent)
    : QTabWidget(parent) {
    setTabBar(new BoldRoomTabBar(this));
}

TabWidget::Room TabWidget::room() const {
    return {tabBar()->sizeHint(), sizeHint(), minimumSizeHint()};
}

bool TabWidget::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::LayoutRequest: {
        const Room now = room();
        // Returning true ends the event here, before QTabWidget sees it.
        if (now == laid_out_for_)
            return true;
        laid_out_for_ = now;
        break;
    }
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::StyleChange:
        // QTabWidget lays itself out for these at once: the next request is taken whatever
        // it asks.
        laid_out_for_ = {};
        break;
    default:
        break;
    }
    return QTabWidget::event(event);
}
