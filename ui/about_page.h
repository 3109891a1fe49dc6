#pragma once

// The "About" tab. It builds its content when it is first shown: laying out its rich text
// costs a fifth of the program's start-up, for a tab that most starts never open.

#include <QWidget>

class AboutPage : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();

    bool built_ = false;
};
