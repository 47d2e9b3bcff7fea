#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "groups/world_sync_store.h"

namespace oblanto {

// Puts world-sync documents into the store off the main thread, one at a time: the store's
// client blocks. An upload asked for while one is in flight is skipped and counted. The
// completion comes on the main thread, and not at all once the uploader is gone.
class WorldSyncUploader final : public QObject {
  Q_OBJECT

 public:
  explicit WorldSyncUploader(std::shared_ptr<WorldSyncStore> store);
  ~WorldSyncUploader() override;

  // `done` gets the failure's text, none on success. False when skipped.
  bool upload(std::string document, std::function<void(std::optional<std::string>)> done);
  bool inFlight() const { return inFlight_->load(); }
  int skipped() const { return skipped_; }

 private:
  std::shared_ptr<WorldSyncStore> store_;
  std::shared_ptr<std::atomic<bool>> inFlight_ = std::make_shared<std::atomic<bool>>(false);
  int skipped_ = 0;
};

}  // namespace oblanto
