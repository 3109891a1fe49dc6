#pragma once

// Reading the port field: decimal digits with an optional sign, nothing else.

#include <QString>
#include <optional>

// The number in `text` (surrounding white space dropped), or nothing when it is not one.
// The range is not tested here: a port outside 0 to 65535 makes every send fail later.
// A number too long for an int is cut to the nearest int, which is out of range as well.
std::optional<int> parse_port_number(const QString& text);
