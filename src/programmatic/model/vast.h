#pragma once

// One VAST ad response as the player reads it. Reading is forgiving: a document that is XML at all
// decodes, and a value that is missing or does not convert is absent, so a partly broken answer
// still yields what it carries. Only the first Ad is read, only linear creatives, and of each
// element only the names below (exact, with case; no namespaces). A value N of an element is its
// first child element N, else its attribute N.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

struct Vast {
  struct VastImpression {
    std::optional<std::string> id;
    std::optional<std::string> address;
    bool operator==(const VastImpression&) const = default;
  };

  struct TrackingEvent {
    std::optional<std::string> eventType;
    std::optional<double> time;     // offset in seconds
    std::optional<double> percent;  // offset in percent of the duration (25 for "25%")
    std::optional<std::string> address;
    bool operator==(const TrackingEvent&) const = default;
  };

  struct VastMedia {
    std::optional<std::string> type;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> bitrate;
    std::optional<std::string> id;
    std::optional<std::string> delivery;
    std::optional<std::string> address;
    bool operator==(const VastMedia&) const = default;
  };

  struct Creative {
    struct VastLinear {
      std::optional<double> Duration;  // seconds; 0 when its text does not read
      std::optional<std::vector<TrackingEvent>> events;
      std::optional<std::vector<VastMedia>> files;
      bool operator==(const VastLinear&) const = default;
    };
    int sequence = 0;
    std::optional<VastLinear> Linear;
    bool operator==(const Creative&) const = default;
  };

  // An in-line ad, or a wrapper (the same names).
  struct InLine {
    struct VastCreatives {
      std::optional<std::vector<Creative>> CreativeList;
      bool operator==(const VastCreatives&) const = default;
    };
    std::optional<std::string> AdSystem;
    std::optional<std::string> AdTitle;
    std::optional<std::string> VASTAdTagURI;
    std::optional<std::string> Description;
    std::optional<std::vector<VastImpression>> Impression;
    std::optional<std::string> Error;  // with its "[ERRORCODE]" macro
    std::optional<VastCreatives> Creatives;
    bool operator==(const InLine&) const = default;
  };

  std::optional<std::string> adId;
  std::optional<InLine> line;
  std::optional<InLine> wrapper;
  std::optional<std::string> error;  // the error URL of an empty response

  bool operator==(const Vast&) const = default;

  // The document as a Vast; none, with the reason in `failure`, when it is larger than
  // kMaxDocumentBytes or not well-formed XML with a root element.
  static std::optional<Vast> decode(std::string_view document, std::string* failure = nullptr);

  // Answers larger than this are no ad responses; the fetch stops reading there too.
  static constexpr std::size_t kMaxDocumentBytes = 1 << 20;
  // Repeated elements read of one list; the rest of a flood is dropped.
  static constexpr std::size_t kMaxListEntries = 1000;
};

// A media file written with the names it is read with; absent fields are left out.
void to_json(nlohmann::json& j, const Vast::VastMedia& media);

}  // namespace oblanto
