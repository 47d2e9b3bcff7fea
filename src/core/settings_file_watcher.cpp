/*
 * Turns file-system events on the settings file and its folder into changed(). Another entry
 * appearing in the folder emits it too, so the signal is a hint to read again, not proof of new
 * values.
 */
#include "core/settings_file_watcher.h"

#include <QFileSystemWatcher>
#include <QString>

#include "base/settings/settings_file.h"

namespace oblanto {

SettingsFileWatcher::SettingsFileWatcher(QObject* parent) : QObject(parent), watcher_(new QFileSystemWatcher(this)) {
  const auto seen = [this] {
    // A file made or replaced since is watched again.
    watch();
    emit changed();
  };
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, seen);
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, seen);
  watch();
}

SettingsFileWatcher::~SettingsFileWatcher() = default;

void SettingsFileWatcher::watch() {
  const auto path = settings::SettingsFile::standard()->path();
  const QString file = QString::fromStdString(path.string());
  const QString folder = QString::fromStdString(path.parent_path().string());
  if (!watcher_->directories().contains(folder)) watcher_->addPath(folder);
  // QFileSystemWatcher drops a file that was removed or replaced, so its path must be added again.
  if (!watcher_->files().contains(file)) watcher_->addPath(file);
}

}  // namespace oblanto
