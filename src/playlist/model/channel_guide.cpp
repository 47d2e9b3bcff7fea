/*
 * Picks the guides of the wanted channels out of a decoded guide document and finds the programme
 * that is on at a given time.
 */
#include "playlist/model/channel_guide.h"

#include <algorithm>
#include <unordered_map>

#include "base/model/date_helpers.h"

namespace oblanto {

void sortByStart(std::vector<EPGDataProgrammeType>& programmes) {
  std::stable_sort(programmes.begin(), programmes.end(),
                   [](const EPGDataProgrammeType& a, const EPGDataProgrammeType& b) {
                     return a.startDate && b.startDate && *a.startDate < *b.startDate;
                   });
}

std::map<std::string, ChannelGuide> channelGuides(const EPGDataType& document, const std::vector<std::string>& ids) {
  std::map<std::string, ChannelGuide> guides;
  std::unordered_map<std::string, ChannelGuide*> wanted;
  // Pointers to std::map values stay valid while more ids are inserted. A repeated id leads to the
  // same guide, so its programmes are added only once.
  for (const std::string& id : ids) wanted[id] = &guides[id];
  for (const EPGDataChannelType& c : document.channel) {
    auto it = wanted.find(c.id);
    if (it != wanted.end() && !it->second->channel) it->second->channel = c;
  }
  for (const EPGDataProgrammeType& p : document.programme) {
    auto it = wanted.find(p.channel);
    if (it != wanted.end()) it->second->program.push_back(p);
  }
  for (auto& [id, guide] : guides) sortByStart(guide.program);
  return guides;
}

std::size_t currentProgrammeIndex(const std::vector<EPGDataProgrammeType>& programmes, TimePoint now) {
  // Of overlapping spans the first wins: with 10:00-11:00 and 10:30-12:00, a `now` of 10:45 gives
  // 0.
  for (std::size_t i = 0; i < programmes.size(); ++i)
    if (isBetween(now, programmes[i].startDate, programmes[i].stopDate)) return i;
  return 0;
}

const EPGDataProgrammeType* programAt(const std::vector<EPGDataProgrammeType>& programmes, long long index) {
  // The index is signed, so a caller stepping back from 0 gets null instead of a wrapped index.
  if (index < 0 || index >= static_cast<long long>(programmes.size())) return nullptr;
  return &programmes[static_cast<std::size_t>(index)];
}

}  // namespace oblanto
