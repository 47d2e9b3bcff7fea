#pragma once

// The text style of a text component ("font"). Every field optional; no defaults here.

#include <cstdint>
#include <optional>
#include <string>

namespace oblanto {

class KeyedWriter;
class XmlValue;

struct FontType {
  std::optional<std::string> name;
  std::optional<std::string> color;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<double> size;
  std::optional<std::int64_t> weight;
  std::optional<bool> underline;
  std::optional<bool> linethrough;
  std::optional<bool> kerning;
  std::optional<float> wordspacing;
  std::optional<double> letterspacing;
  std::optional<double> lineheight;
  std::optional<bool> autosizebox;
  std::optional<bool> autosize;
  std::optional<float> minsize;
  std::optional<float> maxsize;
  std::optional<std::int64_t> minlines;
  std::optional<std::int64_t> maxlines;

  // A present value of the wrong form fails the font (and its configuration record).
  static FontType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const FontType&, const FontType&) = default;
};

}  // namespace oblanto
