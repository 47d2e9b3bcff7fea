#pragma once

// A parsed playlist file. Each file gets a fresh parse with default settings: no namespace
// processing, no external entities or DTD expansion; the document element's name is ignored and
// the element itself carries the keys of the file's top record.

#include <filesystem>
#include <memory>
#include <string_view>

#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/playlist_error.h"
#include "playlist/model/reading/xml_value.h"

namespace pugi {
class xml_document;
}

namespace oblanto {

class XmlDocument {
 public:
  // Fail with dataCorrupted when the text is not well-formed XML, naming the line and column and
  // giving pugixml's description. A file that cannot be read fails the same way; its readers
  // name the file.
  static XmlDocument parse(std::string_view text);
  static XmlDocument load(const std::filesystem::path& file);

  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;
  ~XmlDocument();

  XmlValue root() const;

 private:
  explicit XmlDocument(std::unique_ptr<pugi::xml_document> document, std::unique_ptr<char[]> text = nullptr);
  std::unique_ptr<char[]> text_;  // a file's text, parsed in place: the document's names and values point into it
  std::unique_ptr<pugi::xml_document> document_;
};

// Decode the document element of a text or file as T; never throws.
template <XmlReadable T>
Decoded<T> decodeXml(std::string_view text) {
  return decodeCatching([&] { return XmlRead<T>::read(XmlDocument::parse(text).root()); });
}

template <XmlReadable T>
Decoded<T> decodeXmlFile(const std::filesystem::path& file) {
  return decodeCatching([&] { return XmlRead<T>::read(XmlDocument::load(file).root()); });
}

}  // namespace oblanto
