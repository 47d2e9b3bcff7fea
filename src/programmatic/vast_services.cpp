#include "programmatic/vast_services.h"

#include "content/cache_manager.h"
#include "core/bounded_fetch.h"
#include "programmatic/vast_notice_sender.h"

namespace oblanto {

VastServices VastServices::completed() const {
  VastServices s = *this;
  if (!s.cachedURL) s.cachedURL = [](const QUrl& remote) { return CacheManager::shared().cachedURL(remote); };
  if (s.network == nullptr) s.network = &widgetNetworkThread();
  if (!s.sendNotice) s.sendNotice = [](const VastNotice& notice) { VastNoticeSender::shared().send(notice); };
  return s;
}

}  // namespace oblanto
