/*
 * Loads programme guides over the network into an EPGData store. Each registered address goes
 * through a bounded fetch, decoding on the global thread pool, and storing on the main thread,
 * where guideStored is emitted after each stored guide. A failed fetch or decode ends that address
 * early but still reaches the callback. The store is captured by reference through all these
 * steps, so it must outlive every load in flight.
 */
#include "playlist/epg_data_loader.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QUrl>

#include <memory>

#include "base/logging/log.h"
#include "core/bounded_fetch.h"
#include "playlist/model/channel_guide.h"
#include "playlist/model/epg_data.h"

namespace oblanto {
namespace {

// Real guides run to tens of MB.
FetchLimits guideLimits() {
  FetchLimits limits;
  limits.timeout = std::chrono::milliseconds(120000);
  limits.maxBytes = 512LL * 1024 * 1024;
  return limits;
}

using Done = std::function<void(const std::string&)>;

// Queued even when the caller is already on the main thread, so the work runs from a later turn of
// the event loop and never inside the caller.
void onMain(std::function<void()> work) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

void decodeAndStore(EPGData& store, const std::string& url, QByteArray body, Done done) {
  QThreadPool::globalInstance()->start([&store, url, body = std::move(body), done = std::move(done)]() mutable {
    const auto document = decodeEPGDataType(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    body.clear();
    if (!document) {
      onMain([url, done] {
        LOG_WARNING("programme guide {} is no guide document; its guides stay as they were", url);
        if (done) done(url);
      });
      return;
    }
    // The ids registered now, not when the request went out.
    const auto registered = store.epgToLoad();
    // An address that is no longer registered gives an empty id list: nothing is stored, yet
    // `done` still runs.
    const auto it = registered.find(url);
    auto guides = std::make_shared<std::map<std::string, ChannelGuide>>(
        channelGuides(*document, it == registered.end() ? std::vector<std::string>{} : it->second));
    onMain([&store, url, guides, done] {
      for (auto& [id, guide] : *guides) {
        // Stored before the signal goes out, so a slot that reads the store finds the new guide.
        store.setEPGData(id, std::make_shared<const ChannelGuide>(std::move(guide)));
        LOG_DEBUG("Added EPG Data for: {}", id);
        emit EPGDataEvents::shared().guideStored(QString::fromStdString(id));
      }
      if (done) done(url);
    });
  });
}

}  // namespace

EPGDataEvents& EPGDataEvents::shared() {
  static EPGDataEvents events;
  return events;
}

int loadEPGData(EPGData& store, Done done) {
  int started = 0;
  for (const auto& entry : store.epgToLoad()) {
    const std::string url = entry.first;
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    // A skipped address is not counted and gets no `done` call.
    if (!address.isValid() || address.scheme().isEmpty()) continue;
    ++started;
    boundedFetch(widgetNetworkThread(), address, guideLimits(), [&store, url, done](FetchResult fetched) {
      if (!fetched.body) {
        onMain([url, error = fetched.error.toStdString(), done] {
          LOG_WARNING("programme guide {} not loaded: {}; its guides stay as they were", url, error);
          if (done) done(url);
        });
        return;
      }
      decodeAndStore(store, url, std::move(*fetched.body), done);
    });
  }
  return started;
}

int loadEPGData() { return loadEPGData(EPGData::shared()); }

}  // namespace oblanto
