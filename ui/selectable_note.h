#pragma once

// A few lines of plain text that the user can select and copy whole, such as a command to
// type: broken anywhere to fit its width, never cut, and as high as its lines whatever it
// holds, so that nothing below it moves when it changes.

#include <QPlainTextEdit>
#include <QString>

class SelectableNote : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit SelectableNote(int lines, QWidget* parent = nullptr);

    void set_note(const QString& text);
    QString note() const { return toPlainText(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    const int lines_;
};
