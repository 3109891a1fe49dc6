#pragma once

// The direction line: what the mount does, read from a metre away, and under it, smaller,
// why when it did not do what was asked ("Direction: WEST / LEFT REFUSED" over "parked:
// unpark it first"). Its text is the headline, a line break and the detail. The headline is
// always shown whole, in the label's font or as much smaller as the width needs; the detail
// takes one line, cut off with "…" past it (the whole text is in the tooltip then).
// Its height is the same for every text, so that the lines below never move.

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QVector>

class DirectionLabel : public QLabel {
    Q_OBJECT

public:
    static constexpr int DETAIL_LINES = 1;
    static constexpr int DETAIL_PIXELS = 15;
    // The smallest the headline gets to fit its width.
    static constexpr int MIN_HEADLINE_PIXELS = 14;

    // One line as the label draws it.
    struct Line {
        QString text;
        QFont font;
        QRect rect; // its room, in the label's coordinates
    };

    explicit DirectionLabel(const QString& text, QWidget* parent = nullptr);

    // What the label draws for its text at its size: the headline, then the detail.
    QVector<Line> lines() const;
    // Some of the detail did not fit.
    bool cut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont detail_font() const;
    struct Laid {
        QVector<Line> lines;
        bool cut = false;
    };
    Laid lay_out() const;
};
