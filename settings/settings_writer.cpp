/*
 * Saves settings on one background thread, fed through a single slot under the mutex. A newer save
 * replaces one still waiting there. One condition variable announces new work, finished work and
 * the end.
 */
#include "settings/settings_writer.h"

#include "settings/config_file.h"

#include <QDir>

SettingsWriter::SettingsWriter(QObject* parent)
    : QObject(parent) {}

SettingsWriter::~SettingsWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        changed_.notify_all();
    }
    // Joined outside the lock, which run() needs to finish a pending save.
    if (thread_.joinable())
        thread_.join();
}

void SettingsWriter::save(const Settings& settings, const QString& path) {
    // Resolved now, as the working directory may change before the write.
    const QString absolute = QDir::current().absoluteFilePath(path);
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = Save{settings, absolute};
    // Started with the first save rather than with the window: nothing to do at start-up.
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    changed_.notify_all();
}

void SettingsWriter::wait_until_saved() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !saving_; });
}

void SettingsWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || quit_; });
        if (!pending_)
            return; // asked to end with nothing left to save
        const Save save = *std::exchange(pending_, std::nullopt);
        // Set before unlocking: the slot is already empty, so wait_until_saved() would otherwise
        // return mid-write.
        saving_ = true;
        lock.unlock();
        if (const std::optional<QString> error = save_config(save.settings, save.path))
            emit save_failed(*error);
        lock.lock();
        saving_ = false;
        changed_.notify_all();
    }
}
