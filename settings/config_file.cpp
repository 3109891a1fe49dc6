#include "settings/config_file.h"

// Placeholder until the reader and writer land.
Settings load_config(const QString&) { return {QStringLiteral("Skywatcher Alt-Az"), QString()}; }

void save_config(const QString&, const QString&, const QString&) {}
