#pragma once

#include <QString>

// Text from the server made fit for one line of the window: control characters (line
// breaks included) become spaces, and anything past `max_chars` is cut off with an
// ellipsis, never inside a surrogate pair. A driver's label or message is its own text and
// may be any length; the window lays out what it gets.
QString shorten_for_display(const QString& text, int max_chars);
