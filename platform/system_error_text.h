#pragma once

#include <QString>

// The system's own words for an errno value, as every error line and box of the program
// shows them.
QString system_error_text(int error_number);
