#pragma once

// Saves the settings file on a thread of its own, in the order asked. A save writes the
// whole file and syncs it to the disk before it replaces the old one, which can take a
// good part of a second on a busy or slow card; the window must not wait for that.

#include "settings/config_file.h"

#include <QObject>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class SettingsWriter : public QObject {
    Q_OBJECT

public:
    explicit SettingsWriter(QObject* parent = nullptr);
    // Finishes the save still pending, then ends the thread.
    ~SettingsWriter() override;

    // Returns at once. `path` is taken as it stands now: a relative one is read against the
    // working directory of this moment. Each save replaces the whole file, so one still
    // waiting is dropped for a newer one.
    void save(const Settings& settings, const QString& path);
    // Returns once every save asked for so far has ended (save_failed is emitted by then).
    void wait_until_saved();

signals:
    // A save that failed, with save_config's sentence for the user. Emitted on the
    // writer's thread: a receiver on the owner's thread gets it queued, and the save never
    // waits for it.
    void save_failed(const QString& message);

private:
    struct Save {
        Settings settings;
        QString path;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Save> pending_;
    bool saving_ = false;
    bool quit_ = false;
    std::thread thread_;
};
