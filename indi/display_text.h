#pragma once

#include <QString>

// Text from the server or the system made fit for one line of the window: control
// characters (line breaks and tabs included) become spaces, characters that change the
// text's direction or take no width (bidi controls, zero-width spaces and joiners) are shown
// as their code, "<U+202E>", so that a name reads as what it is, and anything past
// `max_chars` is cut off with an ellipsis, never inside a character or a code. A driver's
// label or message is its own text and may be any length; the window lays out what it gets.
QString shorten_for_display(const QString& text, int max_chars);
