/*
 * Filters text byte by byte against an ASCII allow-list, so the bytes of a multi-byte UTF-8
 * character are dropped, not replaced.
 */
#include "playback/model/filter_schedule_text.h"

namespace oblanto {

std::string filterScheduleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                      c == '\t' || c == ',' || c == ';' || c == ':' || c == '.' || c == '_' || c == '-';
    if (keep) out.push_back(c);
  }
  return out;
}

}  // namespace oblanto
