#pragma once

// The box that tells why control mode did not start against the server and mount typed in.

#include "mount/mount_check.h"

#include <QString>

struct CheckBoxText {
    QString title;
    QString text;
};

// Only for a check that did not end Ready.
CheckBoxText refused_start_text(const MountCheck& check);
