#pragma once

// The encoding side of keyed_node.h: every key becomes a child element (scalars hold their text),
// so a written record reads back by the same rules. Records encode with
// `void encode(KeyedWriter&) const`.

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/model/reading/keyword.h"
#include "playlist/model/reading/shared_text.h"
#include "playlist/model/reading/sparse.h"
#include "playlist/model/reading/text_forms.h"

namespace oblanto {

class KeyedWriter;

template <typename T>
concept EncodableRecord = requires(const T& value, KeyedWriter& writer) { value.encode(writer); };

class KeyedWriter {
 public:
  explicit KeyedWriter(pugi::xml_node element) : element_(element) {}

  void write(std::string_view key, std::string_view text) { child(key).text().set(std::string(text).c_str()); }
  void write(std::string_view key, const std::string& text) { write(key, std::string_view(text)); }
  void write(std::string_view key, const char* text) { write(key, std::string_view(text)); }
  template <TextLiteral Default>
  void write(std::string_view key, const SharedText<Default>& text) {
    write(key, std::string_view(text.str()));
  }
  void write(std::string_view key, bool flag) { write(key, std::string_view(flag ? "true" : "false")); }
  void write(std::string_view key, float number) { write(key, formatFloat(number)); }
  void write(std::string_view key, double number) { write(key, formatDouble(number)); }
  void write(std::string_view key, std::int64_t number) { write(key, std::to_string(number)); }
  void write(std::string_view key, std::int32_t number) { write(key, std::to_string(number)); }

  template <KeywordEnum E>
  void write(std::string_view key, E value) {
    write(key, keywordOf(value));
  }
  template <EncodableRecord T>
  void write(std::string_view key, const T& record) {
    KeyedWriter nested(child(key));
    record.encode(nested);
  }
  template <typename T>
  void write(std::string_view key, const std::shared_ptr<T>& value) {
    if (value) write(key, *value);
  }
  // An absent value writes nothing.
  template <typename T>
  void write(std::string_view key, const std::optional<T>& value) {
    if (value) write(key, *value);
  }
  template <typename T>
  void write(std::string_view key, const Sparse<T>& value) {
    if (value) write(key, *value);
  }

  // A wrapper named key holding one element per entry, named entryName.
  template <typename T>
  void writeList(std::string_view key, const std::vector<T>& values, std::string_view entryName) {
    KeyedWriter wrapper(child(key));
    for (const auto& value : values) wrapper.write(entryName, value);
  }
  // One element named key per entry, without a wrapper.
  template <typename T>
  void writeRepeated(std::string_view key, const std::vector<T>& values) {
    for (const auto& value : values) write(key, value);
  }

  // The element's own text (the empty key).
  void writeOwnText(std::string_view text) { element_.append_child(pugi::node_pcdata).set_value(std::string(text).c_str()); }

  pugi::xml_node element() const { return element_; }

 private:
  pugi::xml_node child(std::string_view key) { return element_.append_child(std::string(key).c_str()); }
  pugi::xml_node element_;
};

// The record as an XML document whose document element is named rootName.
template <EncodableRecord T>
std::string encodeXml(const T& record, std::string_view rootName) {
  pugi::xml_document document;
  KeyedWriter writer(document.append_child(std::string(rootName).c_str()));
  record.encode(writer);
  struct Sink : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
  } sink;
  document.save(sink, "  ");
  return sink.text;
}

}  // namespace oblanto
