/*
 * Maps a font record to a struct of optional fields and back, one key per field. Nothing is filled
 * in for a missing key, so whoever uses the font can tell "not given" from an explicit false or
 * zero and choose the fallback.
 */
#include "playlist/model/content/font_type.h"

#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {

// Uses optional reads, not the tolerant attempts of EffectType: a missing key is fine, but a
// malformed value fails the whole font.
FontType FontType::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  FontType f;
  f.name = node.optional<std::string>("name");
  f.color = node.optional<std::string>("color");
  f.bold = node.optional<bool>("bold");
  f.italic = node.optional<bool>("italic");
  f.size = node.optional<double>("size");
  f.weight = node.optional<std::int64_t>("weight");
  f.underline = node.optional<bool>("underline");
  f.linethrough = node.optional<bool>("linethrough");
  f.kerning = node.optional<bool>("kerning");
  f.wordspacing = node.optional<float>("wordspacing");
  f.letterspacing = node.optional<double>("letterspacing");
  f.lineheight = node.optional<double>("lineheight");
  f.autosizebox = node.optional<bool>("autosizebox");
  f.autosize = node.optional<bool>("autosize");
  // The lower and upper limits are read independently and not compared with each other here.
  f.minsize = node.optional<float>("minsize");
  f.maxsize = node.optional<float>("maxsize");
  f.minlines = node.optional<std::int64_t>("minlines");
  f.maxlines = node.optional<std::int64_t>("maxlines");
  return f;
}

// Passes the optionals on unresolved, so no default is invented on the way out. A new field needs
// the same key here and in decode.
void FontType::encode(KeyedWriter& writer) const {
  writer.write("name", name);
  writer.write("color", color);
  writer.write("bold", bold);
  writer.write("italic", italic);
  writer.write("size", size);
  writer.write("weight", weight);
  writer.write("underline", underline);
  writer.write("linethrough", linethrough);
  writer.write("kerning", kerning);
  writer.write("wordspacing", wordspacing);
  writer.write("letterspacing", letterspacing);
  writer.write("lineheight", lineheight);
  writer.write("autosizebox", autosizebox);
  writer.write("autosize", autosize);
  writer.write("minsize", minsize);
  writer.write("maxsize", maxsize);
  writer.write("minlines", minlines);
  writer.write("maxlines", maxlines);
}

}  // namespace oblanto
