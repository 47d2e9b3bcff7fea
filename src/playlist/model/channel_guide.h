#pragma once

// The guide of one channel as the stream components show it, and the rules they read it by.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/model/clock.h"
#include "playlist/model/epg_data_type.h"

namespace oblanto {

struct ChannelGuide {
  std::optional<EPGDataChannelType> channel;
  std::vector<EPGDataProgrammeType> program;  // sorted by start (sortByStart)
};

// Stable: a before b exactly when both have a start and a's is earlier. Programmes without a start
// stay where they are among equals.
void sortByStart(std::vector<EPGDataProgrammeType>& programmes);

// The guides of `ids` in one document: the first channel record of each id and its programmes
// sorted by start, in one pass over the document. An id the document does not name gets a guide
// without channel and programmes. Ids compare exactly.
std::map<std::string, ChannelGuide> channelGuides(const EPGDataType& document, const std::vector<std::string>& ids);

// The first programme, in list order, that has both times and whose span (either order, both ends
// included) holds `now`; 0 when none does.
std::size_t currentProgrammeIndex(const std::vector<EPGDataProgrammeType>& programmes, TimePoint now);

// The programme at `index`, none below 0 or at and past the end.
const EPGDataProgrammeType* programAt(const std::vector<EPGDataProgrammeType>& programmes, long long index);

}  // namespace oblanto
