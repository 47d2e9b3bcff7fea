#pragma once

#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/model/content_mode.h"
#include "playback/playback_component.h"
#include "playlist/model/content/content_type.h"
#include "programmatic/model/vast_tracking.h"

class QNetworkAccessManager;

namespace oblanto {

class ComponentViewModel;
class PlayControl;

// Makes the model that shows one creative's media (content, ref, control, URL, content mode).
using VastMediaModelMaker = std::function<std::shared_ptr<ComponentViewModel>(
    std::shared_ptr<ContentType> content, const ContentRef& ref, PlayControl& control, const QUrl& url,
    std::optional<ContentMode> mode)>;

// What a VAST component needs of the player; the factory hands in the media models (a kind makes
// no other kind itself), the defaults are the player's network, cache and notice sender.
struct VastServices {
  VastMediaModelMaker makeImageModel;
  VastMediaModelMaker makeVideoModel;
  // The local copy of a media file when it is cached, else the URL while the copy is fetched.
  std::function<QUrl(const QUrl& remote)> cachedURL;
  // What ad documents are fetched and media probed with, on the main thread: one manager for every
  // component by default, so that the connections to an ad server are kept from one load to the
  // next and no answer waits for another thread's turn.
  QNetworkAccessManager* network = nullptr;
  // Sends one notice to an ad server; the shared notice sender by default.
  std::function<void(const VastNotice&)> sendNotice;
  std::chrono::milliseconds documentTimeout{5000};
  std::chrono::milliseconds probeTimeout{60000};
  std::chrono::milliseconds retryDelay{3000};
  // A shown creative whose first picture has not come by then is given up.
  std::chrono::milliseconds firstPictureTimeout{10000};

  // The defaults filled in where a member is empty.
  VastServices completed() const;
};

// The ad tags fetched on the way to a document, without their ts stamps, and how many wrappers
// (or media of type vast) were followed: a chain may follow at most kMaxVastWrapperDepth and never
// comes back to a tag it has fetched.
struct VastChain {
  int depth = 0;
  std::vector<std::string> tags;
};
inline constexpr int kMaxVastWrapperDepth = 5;

}  // namespace oblanto
