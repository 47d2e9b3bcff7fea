#pragma once

// One value of a playlist XML document, read by the playlist's reading rules:
//   - a value is an attribute or an element; every text is trimmed at both ends;
//   - an element read as a scalar (text, number, flag, keyword) gives its own text; an element that
//     has child elements is no scalar;
//   - an element is a keyed record when it has an attribute, a child element or own text; an empty
//     element (or an attribute) is not, and opening it as a record fails with valueNotFound;
//   - numbers are strict (text_forms.h), flags are "true/1/y/yes" and "false/0/n/no" in any case.
// Every failing read throws PlaylistException with a DecodingError naming the value's path.

#include <pugixml.hpp>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "playlist/model/reading/dom_links.h"
#include "playlist/model/reading/text_forms.h"

namespace oblanto {

class KeyedNode;

// Whether a pugixml handle (a node or an attribute) refers to something. A handle is one pointer,
// empty when null (pugixml.hpp), and asking the handle itself is a call into the shared library,
// made for every name a decode meets.
template <typename Handle>
[[gnu::always_inline]] inline bool refersTo(Handle handle) {
  static_assert(sizeof(Handle) == sizeof(const void*) && std::is_trivially_copyable_v<Handle>,
                "a pugixml handle is one pointer");
  return std::bit_cast<const void*>(handle) != nullptr;
}

// An empty pugixml handle, made without the call into the shared library its default constructor is.
template <typename Handle>
[[gnu::always_inline]] inline Handle emptyHandle() {
  static_assert(sizeof(Handle) == sizeof(const void*) && std::is_trivially_copyable_v<Handle>,
                "a pugixml handle is one pointer");
  return std::bit_cast<Handle>(static_cast<const void*>(nullptr));
}

class XmlValue {
 public:
  explicit XmlValue(pugi::xml_node element) : element_(element) {}
  // An attribute of `owner` that is there (not an empty handle).
  XmlValue(pugi::xml_node owner, pugi::xml_attribute attribute)
      : element_(owner), attribute_(attribute), isAttribute_(true) {}

  bool isAttribute() const { return isAttribute_; }
  // The element's or attribute's name (the choice of a list entry is made by it).
  std::string_view name() const;

  bool isKeyed() const;
  KeyedNode keyed() const;
  // The element to open as a record; fails with valueNotFound when it is not keyed.
  pugi::xml_node keyedElement() const;

  // An attribute's text is copied from where it is read, what most reads of a text are.
  std::string text() const { return isAttribute_ ? std::string(attributeText()) : anyText(); }
  // The same text without a copy where it can be read in place; `storage` holds it otherwise.
  std::string_view textView(std::string& storage) const { return scalarText("a text", storage); }
  // The flags and numbers of an attribute in their usual forms are read inline: a record reads
  // most of its values so, and a call per value cost as much as the reading. Everything else is
  // read out of line.
  bool flag() const {
    if (isAttribute_) {
      // The usual forms, as written by the tools, before the whole rule.
      const char* written = DomLinks::value(attribute_);
      if (isWord(written, "true")) return true;
      if (isWord(written, "false")) return false;
    }
    return anyFlag();
  }
  float float32() const {
    if (isAttribute_) {
      float number;
      if (readShortDecimal32(DomLinks::value(attribute_), number)) return number;
    }
    return anyFloat32();
  }
  double float64() const {
    if (isAttribute_) {
      double number;
      if (readShortDecimal64(DomLinks::value(attribute_), number)) return number;
    }
    return anyFloat64();
  }
  std::int64_t int64() const;
  std::int32_t int32() const;

  // The child elements, in document order (the entries when this element is a list wrapper).
  std::vector<XmlValue> children() const;
  // The element's own text (text and CDATA children, trimmed); none when empty or an attribute.
  std::optional<std::string> ownText() const;

  // Where the value sits, such as "group/params/time" or "content/params@name".
  std::string path() const;
  pugi::xml_node element() const { return element_; }

 private:
  // The trimmed text of a scalar; `storage` holds it when it has to be joined from an element's parts.
  std::string_view scalarText(const char* expected, std::string& storage) const {
    return isAttribute_ ? attributeText() : elementText(expected, storage);
  }
  // An attribute's text needs no copy to be read; an element's is joined from its parts. Apart, so
  // that reading an attribute, what most reads are, pays for nothing an element needs.
  std::string_view attributeText() const;
  std::string_view elementText(const char* expected, std::string& storage) const;
  // Whether a C string is `word`, compared a character at a time so that a shorter text is never
  // read past its end.
  template <std::size_t N>
  static bool isWord(const char* text, const char (&word)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i)
      if (text[i] != word[i]) return false;
    return text[N - 1] == '\0';
  }
  // The reads by the whole rule, of an element or of an attribute in another form.
  std::string anyText() const;
  bool anyFlag() const;
  float anyFloat32() const;
  double anyFloat64() const;

  pugi::xml_node element_;
  pugi::xml_attribute attribute_ = emptyHandle<pugi::xml_attribute>();
  // Known once: asking the handle is a call into pugixml, and every read asks.
  bool isAttribute_ = false;
};

}  // namespace oblanto
