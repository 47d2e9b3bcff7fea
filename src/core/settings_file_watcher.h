#pragma once

#include <QObject>

class QFileSystemWatcher;

namespace oblanto {

// Tells of changes of the player's settings file (the standard one): a write of the player, of
// another process or by hand. The file is replaced by a rename, so its folder is watched too.
// Made and used on one thread with an event loop.
class SettingsFileWatcher final : public QObject {
  Q_OBJECT

 public:
  explicit SettingsFileWatcher(QObject* parent = nullptr);
  ~SettingsFileWatcher() override;

 signals:
  void changed();

 private:
  void watch();

  QFileSystemWatcher* watcher_;
};

}  // namespace oblanto
