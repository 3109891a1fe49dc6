/*
 * Draws a headline with a smaller detail under it. lay_out() works out the lines afresh from the
 * text, the font and the contents rectangle, and painting, cut() and the tooltip all go through
 * it, so they agree. The size hint depends on the font and margins but not on the text, which
 * keeps the height steady.
 */
#include "ui/direction_label.h"

#include "ui/elided_label.h"
#include "ui/fitted_lines.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace {

// pixelSize() is -1 for a font set in points; QFontInfo then gives the size really used.
int pixel_size(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

} // namespace

DirectionLabel::DirectionLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    // Ignored keeps a long text from widening the window; Fixed holds the height to sizeHint().
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QFont DirectionLabel::detail_font() const {
    QFont detail = font();
    detail.setPixelSize(DETAIL_PIXELS);
    return detail;
}

DirectionLabel::Laid DirectionLabel::lay_out() const {
    const QRect room = contentsRect();
    // Only the first line break divides the text: "A\nB\nC" gives the headline "A" and the detail
    // "B C".
    const QString headline = text().section(QLatin1Char('\n'), 0, 0);
    QString detail = text().section(QLatin1Char('\n'), 1);
    detail.replace(QLatin1Char('\n'), QLatin1Char(' '));

    QFont headline_font = font();
    // Goes down a pixel at a time and ends at the first size that fits, or at MIN_HEADLINE_PIXELS.
    // A font already that small is left as it is.
    for (int pixels = pixel_size(headline_font);
         pixels > MIN_HEADLINE_PIXELS &&
         QFontMetrics(headline_font).horizontalAdvance(headline) > room.width();)
        headline_font.setPixelSize(--pixels);
    const QFont small = detail_font();
    const FittedLines details = fit_lines(detail, small, room.width(), DETAIL_LINES);

    // The lines together in the middle of the label's room.
    const int headline_height = QFontMetrics(headline_font).height();
    const int detail_height = QFontMetrics(small).height();
    const int height = headline_height + detail_height * int(details.lines.size());
    // In a room 60 high, a headline of 30 and one detail line of 18 start 6 below the top.
    int top = room.top() + (room.height() - height) / 2;
    Laid laid;
    laid.cut = details.cut;
    laid.lines.append(
        {headline, headline_font, QRect(room.left(), top, room.width(), headline_height)});
    top += headline_height;
    for (const QString& line : details.lines) {
        laid.lines.append({line, small, QRect(room.left(), top, room.width(), detail_height)});
        top += detail_height;
    }
    return laid;
}

QVector<DirectionLabel::Line> DirectionLabel::lines() const {
    return lay_out().lines;
}

bool DirectionLabel::cut() const {
    return lay_out().cut;
}

QSize DirectionLabel::sizeHint() const {
    // The style sheet's font must be in place before it is measured.
    ensurePolished();
    const QMargins margins = contentsMargins();
    // Counts the headline at its full size and the detail's room even when there is no detail.
    const int height = fontMetrics().height() + DETAIL_LINES * QFontMetrics(detail_font()).height();
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("X")), height) +
           QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize DirectionLabel::minimumSizeHint() const {
    return sizeHint();
}

void DirectionLabel::paintEvent(QPaintEvent* event) {
    // QLabel's own paintEvent would draw the text a second time, so only the frame is painted
    // here.
    QFrame::paintEvent(event);
    QPainter painter(this);
    for (const Line& line : lines()) {
        painter.setFont(line.font);
        style()->drawItemText(&painter, line.rect,
                              int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                              palette(), isEnabled(), line.text, foregroundRole());
    }
}

bool DirectionLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The whole text, as plain text, only when some of it is cut off.
        auto* help = static_cast<QHelpEvent*>(event);
        if (cut())
            QToolTip::showText(help->globalPos(), plain_text_tooltip(text()), this);
        else
            QToolTip::hideText();
        // Handled here in both cases, so that QLabel does not answer with a tooltip of its own.
        return true;
    }
    return QLabel::event(event);
}

void DirectionLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // The size hint follows the font, so the layout has to ask for it again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}
