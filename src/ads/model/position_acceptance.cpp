/*
 * Picks the positions of an order file that concern one player, and fills template values into a
 * position's texts. acceptPositions returns the pointers held by the loaded orders, not copies, so
 * rendering one of them with renderPositionTexts changes those orders as well. Ad tag and media
 * name take whatever the rendering gives, while a changed path must pass further conditions.
 */
#include "ads/model/position_acceptance.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_set>

#include "ads/model/media_lookup.h"
#include "components/model/templated_text.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

bool sharesAny(const std::vector<std::string>& a, const std::unordered_set<std::string>& b) {
  return std::any_of(a.begin(), a.end(), [&](const std::string& id) { return b.count(id) > 0; });
}

bool isWebAddress(const std::string& text) { return text.starts_with("http://") || text.starts_with("https://"); }

}  // namespace

std::vector<std::string> PlayerGroups::all() const {
  std::vector<std::string> out = displayGroups;
  out.insert(out.end(), playerGroups.begin(), playerGroups.end());
  return out;
}

std::vector<std::shared_ptr<OrderPosition>> acceptPositions(const OrderPositions& orders, const PlayerGroups& groups,
                                                            const std::function<bool(OrderPosition&)>& available) {
  const std::vector<std::string> ids = groups.all();
  if (ids.empty()) return {};
  const std::unordered_set<std::string> mine(ids.begin(), ids.end());
  std::unordered_set<std::string> accepted;
  std::vector<std::shared_ptr<OrderPosition>> out;
  for (const auto& position : orders.item) {
    // Asked before the groups are compared, so the callback also runs on positions of other groups
    // and may alter them.
    if (!available(*position)) continue;
    // Order matters: once "7" is accepted through a group, a later "7" with foreign groups
    // follows, but an earlier one stays out.
    if (sharesAny(position->displaygroupIds, mine) || sharesAny(position->playergroupIds, mine) ||
        accepted.count(position->id) > 0) {
      accepted.insert(position->id);
      out.push_back(position);
    }
  }
  return out;
}

void renderPositionTexts(OrderPosition& position, const nlohmann::json& values,
                         const std::optional<fs::path>& contentRoot) {
  // Not HTML: values go in as they are.
  if (position.adtagUrl) position.adtagUrl = renderTemplatedTextUnescaped(*position.adtagUrl, values);
  position.mediaName = renderTemplatedTextUnescaped(position.mediaName, values);
  if (!position.url) return;
  const std::string rendered = renderTemplatedTextUnescaped(*position.url, values);
  // The conditions below concern only a path that the values changed.
  if (rendered == *position.url) return;
  std::error_code ec;
  if (isWebAddress(rendered)) {
    if (position.mediaType != "media") position.url = rendered;
    return;
  }
  // A path from template values points at a file only inside the content root.
  if (contentRoot && fs::exists(rendered, ec) && liesInside(rendered, *contentRoot)) position.url = rendered;
}

}  // namespace oblanto
