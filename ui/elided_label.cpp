#include "ui/elided_label.h"

#include "ui/fitted_lines.h"

#include <QEvent>
#include <QTextDocument>

QString plain_text_tooltip(const QString& text) {
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

ElidedLabel::ElidedLabel(int max_lines, QWidget* parent)
    : QLabel(parent)
    , max_lines_(max_lines) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::set_full_text(const QString& text) {
    if (text == full_text_)
        return;
    full_text_ = text;
    fit();
}

void ElidedLabel::set_max_lines(int max_lines) {
    if (max_lines == max_lines_)
        return;
    max_lines_ = max_lines;
    updateGeometry();
    fit();
}

QSize ElidedLabel::sizeHint() const {
    ensurePolished();
    // As high as its lines, by the same measure the label draws them with.
    QString lines = QStringLiteral("X");
    for (int line = 1; line < max_lines_; ++line)
        lines += QStringLiteral("\nX");
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("X")),
                 fontMetrics().boundingRect(QRect(0, 0, 1000, 1000), 0, lines).height()) +
           QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize ElidedLabel::minimumSizeHint() const {
    return sizeHint();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void ElidedLabel::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    fit();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A style sheet that changes the font changes what fits.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        fit();
    }
}

void ElidedLabel::fit() {
    // Until the window is shown the label has no width of its own yet: the whole text.
    if (!isVisible()) {
        QLabel::setText(full_text_);
        setToolTip(QString());
        return;
    }
    const FittedLines fitted = fit_lines(full_text_, font(), contentsRect().width(), max_lines_);
    QLabel::setText(fitted.lines.join(QLatin1Char('\n')));
    setToolTip(fitted.cut ? plain_text_tooltip(full_text_) : QString());
}
