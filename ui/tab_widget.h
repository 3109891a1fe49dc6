#pragma once

// The window's tab widget: its tabs make room for their titles in bold, the style of the
// selected tab (Qt sizes tabs by the unselected font, which clips a selected title), and it
// lays itself out again only when the room its tabs or pages ask for has changed.

#include <QTabBar>
#include <QTabWidget>

class BoldRoomTabBar : public QTabBar {
    Q_OBJECT

public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override;
};

// A line of a page that changes its text asks for a new layout all the way up, and
// QTabWidget answers each such request by painting all of itself again.
class TabWidget : public QTabWidget {
    Q_OBJECT

public:
    explicit TabWidget(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    struct Room {
        QSize tabs;
        QSize hint;
        QSize minimum;
        bool operator==(const Room& other) const {
            return tabs == other.tabs && hint == other.hint && minimum == other.minimum;
        }
    };
    Room room() const;

    Room laid_out_for_;
};
