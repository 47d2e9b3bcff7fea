#pragma once

// The records of the menu protocol between players: the entries another player answers for a
// level of its playlist, and that answer as a whole.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "menu/model/menu_item.h"

namespace oblanto {

// One entry of another player's menu, as the answer carries it.
struct RemoteMenuItem {
  std::string comment;
  std::string duration;
  std::string name;
  std::string id;
  std::optional<std::string> host;  // the player the entry belongs to
  double aspectRatio = kDefaultMenuAspectRatio;
  bool operator==(const RemoteMenuItem&) const = default;
};

// A menu's entry over another player's: its picture is that player's "getIcon" of the id.
class PeerMenuItem final : public MenuItem {
 public:
  explicit PeerMenuItem(RemoteMenuItem record) : record_(std::move(record)) {}

  // "http://<host>:8005/getIcon?id=<id>", the host as a URL host, the id percent-encoded; none
  // without a valid host.
  std::optional<std::string> iconURL() const override;
  std::string name() const override { return record_.name; }
  std::string id() const override { return record_.id; }
  std::string comment() const override { return record_.comment; }
  std::string duration() const override { return record_.duration; }
  // 16/9 for a ratio that no picture has (zero, negative, absurdly wide).
  double aspectRatio() const override;
  const RemoteMenuItem& record() const { return record_; }

 private:
  RemoteMenuItem record_;
};

// The answer to a menu request: the target's name and its entries in display order.
struct MenuInformation {
  std::string headline;
  std::vector<RemoteMenuItem> items;
  bool operator==(const MenuInformation&) const = default;
};

// The most entries an answer may hold; a longer answer is refused whole.
inline constexpr std::size_t kMenuInformationEntryLimit = 1000;

// The JSON text of an answer ("host" left out when none).
std::string encodeMenuInformation(const MenuInformation& information);
// The answer in `json`; none when it is no JSON object, a required key is missing or of another
// type in the answer or any entry ("host" alone may be absent), or it holds more than
// kMenuInformationEntryLimit entries.
std::optional<MenuInformation> decodeMenuInformation(std::string_view json);

}  // namespace oblanto
