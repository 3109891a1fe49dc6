#pragma once

// A settings file that could not be read, kept beside itself before a save replaces it:
// whatever the user wrote there survives the program's first save.

#include <QString>

struct KeptCopy {
    QString path;  // where the bytes are kept; empty when they could not be
    QString error; // why not; empty when kept
};

// Keeps the bytes of the regular file at `path` as `path`.unreadable, in the same folder
// and with the same owner, or as `path`.unreadable.1, .2, ... where that name is taken by
// other bytes. A copy of the same bytes already there is the copy: starting again with the
// same file makes no second one. A hard link where the file system allows it (at once,
// whatever the size), a copy written under a temporary name otherwise; never a part of one
// under the copy's name.
KeptCopy keep_unreadable_copy(const QString& path);
