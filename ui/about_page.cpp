/*
 * Fills the About page with a title, a rich-text description and a licence note. The show event
 * runs the builder once and a flag stops later shows from repeating it, so until then the page has
 * no labels to find.
 */
#include "ui/about_page.h"

#include "ui/night_look.h"
#include "ui/palette.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// The start-up test repeats this text, up to the developer's part, character for character: change
// both together.
const QString ABOUT_TEXT = QStringLiteral(
    "<b>Corvalen</b> is a simple utility for KStars/Ekos that moves an astronomical mount "
    "with a spare mouse, on Linux.<br><br>"
    "It reads the selected mouse through the kernel's evdev interface and grabs it "
    "exclusively, so that this mouse no longer moves the pointer while the touchpad and "
    "any other mouse stay free for regular use. Its buttons and wheel become commands to "
    "the mount's driver on an INDI server.<br><br>"
    "• Manual movement in 4 directions (N, S, E, W)<br>"
    "• Toggle tracking on/off with a single click<br>"
    "• Lock against bumps: hold the wheel button for 2 s<br>"
    "• Adjust Slew Rate using the scroll wheel<br>"
    "• Automatic configuration saving<br><br>"
    "<b>Developer:</b><br><br>"
    "• Corvalen developers<br>"
    "• E-mail: corvalen@example.org<br>"
    "• Web: https://example.org/corvalen");

const QString LICENCE_TEXT = QStringLiteral(
    "Licence: GPL-3.0-or-later. Corvalen is free software: you may share and change it under "
    "the GNU General Public License, version 3 or any later version. It comes with no "
    "warranty.");

} // namespace

void AboutPage::showEvent(QShowEvent* event) {
    if (!built_)
        build();
    QWidget::showEvent(event);
}

void AboutPage::build() {
    // A page shown again must not be built again: it already has its layout, and Qt does not
    // replace one layout by simply adding another.
    built_ = true;
    auto* layout = new QVBoxLayout(this);

    auto* title = new QLabel(QStringLiteral("Corvalen"));
    // The window turns it red at night, as its other labels.
    set_label_style(title, TITLE_STYLE, false);
    title->setAlignment(Qt::AlignCenter);
    // The label was created without a parent; adding it to the layout makes the page its owner.
    layout->addWidget(title);

    auto* info_box = new QGroupBox(QStringLiteral("Information"));
    auto* info_layout = new QVBoxLayout(info_box);
    auto* info = new QLabel(ABOUT_TEXT);
    info->setTextFormat(Qt::RichText);
    info->setWordWrap(true);
    info_layout->addWidget(info);
    layout->addWidget(info_box);

    auto* licence = new QLabel(LICENCE_TEXT);
    licence->setObjectName(QStringLiteral("lbl_licence"));
    licence->setTextFormat(Qt::PlainText);
    licence->setWordWrap(true);
    layout->addWidget(licence);

    // Takes up the spare height, so the blocks stay together at the top.
    layout->addStretch();
}
