#include "input/model/rfid_chunk_reader.h"

#include "base/logging/log.h"
#include "base/text.h"

namespace oblanto {
namespace {

constexpr char kSTX = '\x02';
constexpr char kETX = '\x03';

bool holdsWholeTag(std::string_view text) {
  return text.find(kSTX) != std::string_view::npos && text.find(kETX) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> RFIDChunkReader::feed(std::string_view chunk) {
  // Binary answers of the reader (they begin with BB) are never UTF-8.
  if (!isValidUtf8(chunk)) return std::nullopt;
  if (chunk.empty() || chunk == "\r" || chunk == "\n") return std::nullopt;
  LOG_DEBUG("RFID Reader utf8 input: {}", chunk);
  if (chunk.size() == 1 && chunk[0] == kSTX) {
    readingTag_.clear();
    return std::nullopt;
  }
  if (chunk.find("\r\n") != std::string_view::npos) {
    readingTag_.append(chunk);
    LOG_DEBUG("RFID Reader read Tag bytewise: {}", readingTag_);
    std::string tag = std::move(readingTag_);
    readingTag_.clear();
    return tag;
  }
  if (holdsWholeTag(chunk)) {
    LOG_DEBUG("RFID Reader read whole Tag: {}", chunk);
    return std::string(chunk);
  }
  return appendPartial(chunk);
}

std::optional<std::string> RFIDChunkReader::appendPartial(std::string_view text) {
  readingTag_.append(text);
  LOG_DEBUG("RFID Reader read partial Tag: {}", readingTag_);
  // An STX ... ETX tag that the line cut into pieces is whole once both ends are here.
  if (holdsWholeTag(readingTag_) && readingTag_.rfind(kETX) > readingTag_.find(kSTX)) {
    std::string tag = std::move(readingTag_);
    readingTag_.clear();
    return tag;
  }
  if (readingTag_.size() > kMaxTagBytes) {
    LOG_WARNING("RFID Reader dropped {} bytes without a tag end", readingTag_.size());
    readingTag_.clear();
  }
  return std::nullopt;
}

std::string cleanRFIDTag(std::string_view raw) {
  // One removal after the other, as a later removal may not bring back an earlier pattern.
  std::string out(raw);
  for (const std::string_view gone : {"\r", "\n", "\\u", "\x02", "\x03"}) {
    std::string next;
    next.reserve(out.size());
    for (std::size_t i = 0; i < out.size();) {
      if (out.compare(i, gone.size(), gone) == 0) {
        i += gone.size();
      } else {
        next.push_back(out[i++]);
      }
    }
    out = std::move(next);
  }
  return out;
}

}  // namespace oblanto
