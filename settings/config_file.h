#pragma once

// The settings file that remembers the mount name and the dedicated mouse between runs.

#include <QString>

inline constexpr char CONFIG_FILE[] = "config.ini";

struct Settings {
    QString device_name;
    QString mouse_path;
};

Settings load_config(const QString& path = QLatin1String(CONFIG_FILE));
void save_config(const QString& device_name, const QString& mouse_path,
                 const QString& path = QLatin1String(CONFIG_FILE));
