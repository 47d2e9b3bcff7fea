#pragma once

// A JSON text from outside (a peer, a local program) read within bounds: a text with more values
// or deeper nesting than the bounds allow is refused as it is read, before it is built, so that a
// sender cannot make the player build millions of values. The text's longest plain string keeps
// the text's own buffer, moved rather than read character by character (an inline picture's base64
// is nearly all of a hand-over's bytes). Any thread.

#include <cstddef>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace oblanto {

struct JsonBounds {
  std::size_t maxValues = 0;  // keys, strings, numbers, arrays, objects
  std::size_t maxDepth = 0;   // arrays and objects inside one another
};

enum class JsonReadFault { notJson, tooComplex };

std::variant<nlohmann::json, JsonReadFault> readBoundedJson(std::string bytes, JsonBounds bounds);

}  // namespace oblanto
