#pragma once

// What the focuser's line says: where the focuser is and what it does, or why nothing is
// known of it, and the last word of a move that did not go; pure, for a table of tests.

#include "focus/focuser_check.h"
#include "focus/focuser_snapshot.h"
#include "ui/mount_status_text.h"

// `note`: the last refusal or failure since the focuser last moved, empty when none.
StatusLine focuser_line(const FocuserSnapshot& snapshot, const QString& note);

// The title and text of the box of a start refused for its focuser.
struct FocuserRefusal {
    QString title;
    QString text;
};
FocuserRefusal focuser_refusal_text(const FocuserCheck& check);

// The focuser field's server: empty for the mount's, else "host:port". Nothing when the
// text is neither.
struct FocuserServer {
    QString host;
    int port = 0;
};
std::optional<FocuserServer> parse_focuser_server(const QString& text, const QString& mount_host,
                                                  int mount_port);
