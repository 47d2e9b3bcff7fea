/*
 * Finds an advertising app by name and passes its status news on to the main thread. connect()
 * looks the app up and holds it only weakly; watch() then subscribes to it and does nothing if no
 * app was connected. A status callback queues a call on the application's event loop, and ready_
 * runs there if the watch still stands and the app is ready.
 */
#include "media/dynamic/dynamic_app_watch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <vector>

#include "base/logging/cloud_log.h"

namespace oblanto {

DynamicAppWatch::DynamicAppWatch(std::function<void(AdvertisingAppSource&)> ready) : ready_(std::move(ready)) {}

DynamicAppWatch::~DynamicAppWatch() { disconnect(); }

std::shared_ptr<AdvertisingAppSource> DynamicAppWatch::connect(const std::string& mediaApp,
                                                               const AdvertisingAppFinder& find) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // "advertising.news" gives two pieces, "news" or ".news" just one, since empty pieces are
  // dropped; without exactly two pieces the whole text stays the name.
  while (start <= mediaApp.size()) {
    const std::size_t dot = mediaApp.find('.', start);
    const std::string piece = mediaApp.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!piece.empty()) pieces.push_back(piece);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // "type.name" names the app's type and its name; any other text is the name.
  std::string type = "advertising";
  std::string appName = mediaApp;
  if (pieces.size() == 2) {
    type = pieces[0];
    appName = pieces[1];
  } else if (pieces.size() > 2) {
    DDLogCloud("Invalid app name:\u00A0" + mediaApp, LogLevel::notice);
  }
  if (type != "advertising") DDLogCloud("Not supported type\u00A0" + type, LogLevel::notice);
  // The app named by the whole text, or by the name after its type.
  std::shared_ptr<AdvertisingAppSource> app;
  if (find && !mediaApp.empty()) app = find(mediaApp);
  if (!app && find && appName != mediaApp && !appName.empty()) app = find(appName);
  if (!app) {
    DDLogCloud("could not find app for " + mediaApp, LogLevel::notice);
    return nullptr;
  }
  // Finding the same app again leaves its subscription running.
  if (app_.lock() != app) {
    disconnect();
    app_ = app;
  }
  return app;
}

void DynamicAppWatch::watch() {
  auto app = app_.lock();
  if (!app) return;
  unwatch();
  std::weak_ptr<bool> alive = alive_;
  subscription_ = app->subscribe([this, alive] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive] {
          // Checked when the queued call runs, not when it was queued: alive expires with the
          // watch, before `this` could be used, and an empty subscription_ means unwatch() came in
          // between.
          if (alive.expired() || !subscription_) return;
          if (auto a = app_.lock(); a && a->isReady()) ready_(*a);
        },
        Qt::QueuedConnection);
  });
}

void DynamicAppWatch::unwatch() {
  if (auto app = app_.lock(); app && subscription_) app->unsubscribe(*subscription_);
  subscription_.reset();
}

void DynamicAppWatch::disconnect() {
  unwatch();
  app_.reset();
}

}  // namespace oblanto
