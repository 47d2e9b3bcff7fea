#pragma once

// Turns a peer's hand-over request into the record of one received layer. Only content a screen
// may show from a peer makes a record: the kinds picture, film, web page, document and drawing;
// addresses the receiver allows; media names without path steps; inline data within its bound.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "playlist/model/content/flingo_data.h"

namespace oblanto {

// Why a request made no record; each has its own log line.
enum class FlingoRefusal {
  noSource,      // neither a usable "url", nor "content" and "media", nor "data"
  kind,          // a component kind a peer may not hand over
  url,           // a scheme or host the receiver does not load from a peer
  mediaName,     // "content" or "media" with "/" or ".."
  dataTooLarge,  // inline data beyond kMaxInlineData
};
const char* describe(FlingoRefusal refusal);

struct FlingoDataContext {
  // Decoded inline data beyond this is refused.
  static constexpr std::size_t kMaxInlineData = std::size_t{48} << 20;

  float containerSize = 1.0f;  // the setting flingoContainerSize
  // The file URL of a media file this player holds in the loaded content group, by folder and id.
  std::function<std::optional<std::string>(const std::string& content, const std::string& media)> mediaFile;
  // The sender's media route for a file this player does not hold; none when it cannot be built.
  // Given the "host" the request named, which is only compared, never used.
  std::function<std::optional<std::string>(const std::string& content, const std::string& media,
                                           const std::string& namedHost)>
      senderMedia;
  // Whether the receiver loads this URL for a peer.
  std::function<bool(const std::string& url)> urlAllowed;
  // A new layer id; "FLINGO-" and an upper-case UUID when not given.
  std::function<std::string()> makeId;
};

struct FlingoDataResult {
  std::optional<FlingoData> record;
  std::optional<FlingoRefusal> refusal;
};

// `request` is the request object with its keys as the caller reads them (the peer messages
// lower-case them first).
FlingoDataResult makeFlingoData(const nlohmann::json& request, const FlingoDataContext& context);

}  // namespace oblanto
