#include "ui/selectable_note.h"

#include <QEvent>
#include <QTextOption>

SelectableNote::SelectableNote(int lines, QWidget* parent)
    : QPlainTextEdit(parent)
    , lines_(lines) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A path has no spaces to break at: copied, the line is one line again.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void SelectableNote::set_note(const QString& text) {
    if (text != toPlainText())
        setPlainText(text);
}

QSize SelectableNote::sizeHint() const {
    ensurePolished();
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().averageCharWidth(),
                 lines_ * fontMetrics().lineSpacing() + margins.top() + margins.bottom());
}

QSize SelectableNote::minimumSizeHint() const {
    return sizeHint();
}

void SelectableNote::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // A style sheet that changes the font changes the height of the lines.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}
