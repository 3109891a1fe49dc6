#include "ui/rig_field.h"

#include "ui/rig_list_model.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>

RigField::RigField(QWidget* parent)
    : QComboBox(parent)
    , rig_list_(new RigListModel(this)) {
    setEditable(true);
    // The list holds only rigs that started; what is typed stays in the field alone.
    setInsertPolicy(QComboBox::NoInsert);
    // Completion would fill in the mount's name alone, and in a popup of its own that the
    // window's look does not reach.
    setCompleter(nullptr);
    // As wide as its room, whatever the rigs' names.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setModel(rig_list_);
    // Lines drawn as a list's, so that the style sheet's room around each reaches them: a
    // line is easy to hit in the dark.
    setItemDelegate(new QStyledItemDelegate(this));
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int row) {
        const Rig rig = rig_list_->rigs().value(row);
        // Whatever was typed since the line was last taken, the field holds its mount.
        show_name(rig.mount);
        emit rig_chosen(rig);
    });
}

void RigField::set_rigs(const QVector<Rig>& rigs) {
    // A new list would make the first line the current one, and its mount the field's text.
    const QString typed = lineEdit()->text();
    rig_list_->set_rigs(rigs);
    setCurrentIndex(-1);
    show_name(typed);
    update();
}

void RigField::show_name(const QString& name) {
    lineEdit()->setText(name);
    if (!lineEdit()->hasFocus())
        lineEdit()->setCursorPosition(0);
}

void RigField::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    if (count() == 0)
        return;
    // The arrow in the text's colour, which each look's style sheet sets: the style's own
    // arrow is not drawn once the style sheet shapes the field.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRectF room =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    const qreal half_width = std::min(room.width(), room.height()) / 4;
    const QPointF centre = room.center();
    QPainterPath arrow;
    arrow.moveTo(centre.x() - half_width, centre.y() - half_width / 2);
    arrow.lineTo(centre.x() + half_width, centre.y() - half_width / 2);
    arrow.lineTo(centre.x(), centre.y() + half_width / 2);
    arrow.closeSubpath();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(arrow, palette().color(QPalette::Text));
}

void RigField::wheelEvent(QWheelEvent* event) {
    event->ignore();
}
