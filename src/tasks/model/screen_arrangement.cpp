/*
 * Converts a screen arrangement to XML property-list text and back with libplist. Encoding builds
 * one tree under a single root and serializes it; decoding parses the bytes, goes on only when the
 * "About" text matches, then walks the root's members and keeps those of the expected shape. Both
 * directions hold a C-locale guard just around the libplist call that writes or parses the reals.
 * A wrong root or "About" ends the decoding with an error, while malformed entries are dropped
 * silently.
 */
#include "tasks/model/screen_arrangement.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "base/number_text.h"

namespace oblanto {
namespace {

// Frees a whole tree, so only the root gets an owner; nodes attached to it or looked up in it must
// not be freed separately.
struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistFree>;

// Integers and reals both come back as double, so the decoder need not care which form the encoder
// chose.
std::optional<double> numberOf(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return value;
    }
    case PLIST_UINT: {
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      return static_cast<double>(value);
    }
    default: return std::nullopt;
  }
}

// Positions 2, 3, 5 and 6 are whole numbers.
bool isIntegerPosition(size_t i) { return i == 2 || i == 3 || i == 5 || i == 6; }

}  // namespace

std::string encodeScreenArrangement(const ScreenArrangement& arrangement) {
  Plist root(plist_new_dict());
  plist_dict_set_item(root.get(), "About", plist_new_string("ScreenArrangement"));
  plist_dict_set_item(root.get(), "DisplayCount", plist_new_uint(static_cast<uint64_t>(arrangement.displayCount)));
  for (const auto& [identifier, numbers] : arrangement.entries) {
    plist_t array = plist_new_array();
    for (size_t i = 0; i < numbers.size(); ++i) {
      // The sign test keeps negative numbers out of the cast to unsigned, which is undefined for
      // them; -5 is written as a real instead. A width of 1920 becomes an integer, a refresh rate
      // of 60 a real.
      if (isIntegerPosition(i) && numbers[i] >= 0) {
        plist_array_append_item(array, plist_new_uint(static_cast<uint64_t>(numbers[i])));
      } else {
        plist_array_append_item(array, plist_new_real(numbers[i]));
      }
    }
    plist_dict_set_item(root.get(), identifier.c_str(), array);
  }
  plist_t mirror = plist_new_dict();
  for (const auto& [identifier, of] : arrangement.mirror)
    plist_dict_set_item(mirror, identifier.c_str(), plist_new_string(of.c_str()));
  plist_dict_set_item(root.get(), "Mirror", mirror);
  char* xml = nullptr;
  uint32_t length = 0;
  {
    const CLocaleInThisThread c;  // libplist writes its reals with printf
    plist_to_xml(root.get(), &xml, &length);
  }
  std::string text(xml != nullptr ? xml : "", length);
  plist_to_xml_free(xml);
  return text;
}

std::variant<ScreenArrangement, ArrangementReadError> decodeScreenArrangement(std::string_view bytes) {
  if (bytes.empty()) return ArrangementReadError::couldNotFindFile;
  plist_t parsed = nullptr;
  {
    const CLocaleInThisThread c;  // and reads them with strtod
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsed);
  }
  Plist root(parsed);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return ArrangementReadError::couldNotFindFile;
  plist_t about = plist_dict_get_item(root.get(), "About");
  char* aboutText = nullptr;
  // libplist hands out an allocated copy, which is compared first and then freed; a missing or
  // non-text "About" leaves it null and counts as wrong.
  if (about != nullptr && plist_get_node_type(about) == PLIST_STRING) plist_get_string_val(about, &aboutText);
  const bool right = aboutText != nullptr && std::string(aboutText) == "ScreenArrangement";
  std::free(aboutText);
  if (!right) return ArrangementReadError::invalidFile;

  ScreenArrangement arrangement;
  if (plist_t count = plist_dict_get_item(root.get(), "DisplayCount"))
    if (auto value = numberOf(count)) arrangement.displayCount = static_cast<std::int64_t>(*value);
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(root.get(), &it);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(root.get(), it, &key, &value);
    // A null key marks the end of the walk. The key is a copy to free, while the value still
    // belongs to the tree.
    if (key == nullptr) break;
    const std::string name(key);
    std::free(key);
    if (name == "Mirror" && plist_get_node_type(value) == PLIST_DICT) {
      plist_dict_iter mirrorIt = nullptr;
      plist_dict_new_iter(value, &mirrorIt);
      for (;;) {
        char* from = nullptr;
        plist_t to = nullptr;
        plist_dict_next_item(value, mirrorIt, &from, &to);
        if (from == nullptr) break;
        if (plist_get_node_type(to) == PLIST_STRING) {
          char* text = nullptr;
          plist_get_string_val(to, &text);
          arrangement.mirror[from] = text != nullptr ? text : "";
          std::free(text);
        }
        std::free(from);
      }
      std::free(mirrorIt);
      continue;
    }
    if (plist_get_node_type(value) != PLIST_ARRAY) continue;
    std::vector<double> numbers;
    const uint32_t size = plist_array_get_size(value);
    // Seven numbers drop the entry, nine keep all nine. One text, NaN or infinity drops the whole
    // entry, since leaving out a single value would shift the later positions.
    bool all = size >= 8;
    for (uint32_t i = 0; i < size && all; ++i) {
      const auto number = numberOf(plist_array_get_item(value, i));
      if (!number || !std::isfinite(*number)) all = false;
      else numbers.push_back(*number);
    }
    if (all) arrangement.entries[name] = std::move(numbers);
  }
  std::free(it);
  return arrangement;
}

}  // namespace oblanto
