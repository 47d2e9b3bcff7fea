/*
 * Runs the store's blocking put() on the global thread pool and brings its result back through the
 * application's event queue.
 */
#include "groups/world_sync_uploader.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace oblanto {

WorldSyncUploader::WorldSyncUploader(std::shared_ptr<WorldSyncStore> store) : store_(std::move(store)) {}

WorldSyncUploader::~WorldSyncUploader() = default;

bool WorldSyncUploader::upload(std::string document, std::function<void(std::optional<std::string>)> done) {
  // exchange() tests and takes the flag in one step.
  if (inFlight_->exchange(true)) {
    ++skipped_;
    return false;
  }
  // The job keeps the store and the flag: a master that restarts meanwhile lets it end by itself.
  QPointer<WorldSyncUploader> self(this);
  QThreadPool::globalInstance()->start(
      [store = store_, flag = inFlight_, self, document = std::move(document), done = std::move(done)]() mutable {
        std::optional<std::string> error = store->put(document);
        // Freed before the completion is queued, so `done` can start the next upload.
        flag->store(false);
        // Posted to the application object, as the uploader may be gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, error = std::move(error), done = std::move(done)] {
              if (self) done(error);
            },
            Qt::QueuedConnection);
      });
  return true;
}

}  // namespace oblanto
