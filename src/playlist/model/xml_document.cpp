/*
 * Loads XML from memory or from a file and owns the parsed tree. A file is read whole and passed
 * to parse, so both ways share the same checks, and root then hands out the top element as an
 * XmlValue.
 */
#include "playlist/model/xml_document.h"

#include <pugixml.hpp>

#include <fstream>
#include <sstream>

namespace oblanto {
namespace {

constexpr unsigned kParseOptions = pugi::parse_default;

void checkResult(const pugi::xml_parse_result& result, const pugi::xml_document& document) {
  if (!result)
    fail(DecodingError::Kind::dataCorrupted, {},
         std::string("not well-formed XML: ") + result.description() + " at offset " + std::to_string(result.offset));
  if (!document.document_element()) fail(DecodingError::Kind::dataCorrupted, {}, "the document has no element");
}

}  // namespace

// The tree sits behind a pointer, so moving an XmlDocument leaves the tree at its address and
// values read from it stay valid.
XmlDocument::XmlDocument(std::unique_ptr<pugi::xml_document> document) : document_(std::move(document)) {}
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

XmlDocument XmlDocument::parse(std::string_view text) {
  auto document = std::make_unique<pugi::xml_document>();
  // load_buffer copies the bytes, so the caller's text may go away after this call.
  const auto result = document->load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_auto);
  checkResult(result, *document);
  return XmlDocument(std::move(document));
}

XmlDocument XmlDocument::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail(DecodingError::Kind::dataCorrupted, {}, "cannot read " + file.filename().string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // Reaching the end of the file does not set bad(). An empty file passes here and is refused by
  // parse.
  if (in.bad()) fail(DecodingError::Kind::dataCorrupted, {}, "cannot read " + file.filename().string());
  return parse(buffer.str());
}

// The value refers into this document's tree and must not be used after the document is destroyed.
XmlValue XmlDocument::root() const { return XmlValue(document_->document_element()); }

}  // namespace oblanto
