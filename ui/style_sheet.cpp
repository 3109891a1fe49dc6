/*
 * Supplies the window's look as one constant Qt style sheet, with no input and no state.
 */
#include "ui/style_sheet.h"

// Adjacent literals join into one string, so a piece that stops inside a rule ends in a space and
// a finished rule in a newline. The QMessageBox rules win over the plain QLabel and QPushButton
// ones because their selectors are more specific, which gives black text in the boxes; :hover and
// :disabled are more specific still and keep their colours there. The slider's handle has a margin
// of -5px above and below the 6px groove, so it stands 6 + 5 + 5 = 16px high.
QString window_style_sheet() {
    // Every size in pixels, the buttons', fields' and titles' too: the window is laid out
    // for them at its fixed size, whatever size the desktop's own font has.
    return QStringLiteral(
        "QWidget { font-size: 13px; }\n"
        "QMainWindow { background-color: #1e1e2e; }\n"
        "QTabWidget::pane { border: 1px solid #45475a; background: #1e1e2e; border-radius: 5px; }\n"
        "QTabBar::tab { background: #313244; color: #cdd6f4; padding: 8px 20px; "
        "border-top-left-radius: 4px; border-top-right-radius: 4px; }\n"
        "QTabBar::tab:selected { background: #89b4fa; color: #11111b; font-weight: bold; }\n"
        "QGroupBox { color: #cdd6f4; font-weight: bold; border: 1px solid #45475a; "
        "border-radius: 8px; margin-top: 10px; padding-top: 10px; }\n"
        "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px; }\n"
        "QLabel { color: #cdd6f4; font-size: 13px; }\n"
        "QLineEdit, QSpinBox { background-color: #fff; color: #111; border: 1px solid #45475a; "
        "border-radius: 4px; padding: 5px; }\n"
        "QPushButton { background-color: #89b4fa; color: #11111b; font-weight: bold; "
        "border-radius: 5px; padding: 8px; }\n"
        "QPushButton:hover { background-color: #b4befe; }\n"
        "QPushButton:disabled { background-color: #45475a; color: #a6adc8; }\n"
        "QCheckBox { color: #cdd6f4; font-size: 13px; }\n"
        "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #45475a; "
        "border-radius: 3px; background-color: #313244; }\n"
        "QCheckBox::indicator:checked { background-color: #89b4fa; }\n"
        "QSlider::groove:horizontal { height: 6px; border-radius: 3px; background: #45475a; }\n"
        "QSlider::sub-page:horizontal { border-radius: 3px; background: #89b4fa; }\n"
        "QSlider::handle:horizontal { width: 14px; margin: -5px 0; border-radius: 7px; "
        "background: #cdd6f4; }\n"
        "QMessageBox QLabel { color: #000000; }\n"
        "QMessageBox QPushButton { color: #000000; background-color: #e0e0e0; }\n");
}
