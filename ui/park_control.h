#pragma once

// The park beside the mount line: the button that offers what park_button() gives, the box
// that asks before a park, Escape's abort of a park under way, and the link's park reports
// said on the message line. The link does the work on its own thread; nothing here waits.

#include "mount/mount_snapshot.h"
#include "ui/park_button.h"

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class MountLink;
class QPushButton;

class ParkControl : public QObject {
    Q_OBJECT

public:
    // A box in the window's look, to be shown modal.
    using BoxMaker =
        std::function<QMessageBox*(QMessageBox::Icon, const QString& title, const QString& text)>;
    // A line for the message line, said beside the mount's state as the link has it now.
    using Say = std::function<void(const QString& line)>;

    ParkControl(MountLink& link, QPushButton* button, BoxMaker make_box, Say say,
                QObject* parent = nullptr);

    // The button as `snapshot` and the request without its answer make it.
    void show(const MountSnapshot& snapshot);
    // Escape: aborts the park under way or asked for. False when there is none.
    bool escape();

    static const QString CONFIRM_TITLE;
    static const QString CONFIRM_BUTTON;

private:
    void clicked();
    // A request of the window's has had its answer.
    void answered();
    // Asks before the mount moves to its park position.
    bool confirmed();

    MountLink& link_;
    QPushButton* const button_;
    const BoxMaker make_box_;
    const Say say_;
    // A park (true) or an unpark asked, until the link's first report of it.
    std::optional<bool> asked_;
    MountSnapshot last_;
    ParkButton offered_;
};
