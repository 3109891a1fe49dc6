#pragma once

// A label with room for a fixed number of lines, which shows as much of its text as fits
// there: the rest is cut off with "…", and the whole text is in its tooltip. Its height is
// that of its lines whatever the text, so that nothing below it moves when the text changes,
// and no text makes the window wider.

#include <QLabel>
#include <QString>

// `text` as a tooltip shows it: as plain text, broken into lines to fit the screen. A
// tooltip reads markup, and a driver's words are not markup.
QString plain_text_tooltip(const QString& text);

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(int max_lines = 1, QWidget* parent = nullptr);

    // Shown as plain text, broken into lines where it must; its own line breaks are kept.
    void set_full_text(const QString& text);
    QString full_text() const { return full_text_; }
    // A new room: the label's height changes with it.
    void set_max_lines(int max_lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();

    int max_lines_;
    QString full_text_;
};
