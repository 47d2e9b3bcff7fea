#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "api/model/api_routes.h"

namespace oblanto {

class SettingsFileWatcher;

// The settings the local API reads on every request, read once and again when the settings file
// changes (and at least every kMaxAge, in case a change went unseen), so that a request costs no
// file check. Made on the main thread; current() from any thread.
class ApiSettingsCache final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kMaxAge{2};

  explicit ApiSettingsCache(QObject* parent = nullptr);
  ~ApiSettingsCache() override;

  std::shared_ptr<const ApiSettings> current();
  // Reads the settings now (a task changed them).
  void refresh();

  // The settings as stored.
  static ApiSettings read();

 signals:
  // The settings file changed; current() holds what it says now.
  void changed();

 private:
  std::atomic<std::shared_ptr<const ApiSettings>> settings_;
  std::atomic<std::int64_t> readAt_{0};  // steady clock, ns
  std::mutex refreshing_;
  SettingsFileWatcher* watcher_;
};

}  // namespace oblanto
