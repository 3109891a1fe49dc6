#pragma once

#include <QString>

// The mount link's only trace: one line on standard output, written whole even when
// the capture worker and the window print at the same moment.
void print_line(const QString& line);
