#pragma once

// The start-up probes' one hook: once the window has been painted for the first time,
// print "shown <peak resident kB>" and end the process.

class QWidget;

void report_first_paint(QWidget& window);
