#pragma once

#include <QString>

// The program's only trace: one line on standard error, written whole even when the
// capture worker and the window print at the same moment. Standard output is left to
// what a user asks for (--help, --version).
void print_line(const QString& line);
