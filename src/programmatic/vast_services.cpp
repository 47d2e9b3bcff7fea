#include "programmatic/vast_services.h"

#include <QCoreApplication>
#include <QPointer>

#include "content/cache_manager.h"
#include "core/main_thread.h"
#include "core/ruled_network_access_manager.h"
#include "programmatic/vast_notice_sender.h"

namespace oblanto {
namespace {

// Made on first use, on the main thread whoever asks, gone with the application object.
QNetworkAccessManager& sharedVastNetwork() {
  static QPointer<RuledNetworkAccessManager> network;
  runOnMainSync([] {
    if (!network) network = new RuledNetworkAccessManager(QCoreApplication::instance());
  });
  return *network;
}

}  // namespace

VastServices VastServices::completed() const {
  VastServices s = *this;
  if (!s.cachedURL) s.cachedURL = [](const QUrl& remote) { return CacheManager::shared().cachedURL(remote); };
  if (s.network == nullptr) s.network = &sharedVastNetwork();
  if (!s.sendNotice) s.sendNotice = [](const VastNotice& notice) { VastNoticeSender::shared().send(notice); };
  return s;
}

}  // namespace oblanto
