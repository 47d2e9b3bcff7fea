#include "playlist/model/reading/xml_document.h"

#include <pugixml.hpp>

#include <algorithm>
#include <limits>
#include <optional>

#include "base/file_text.h"

namespace oblanto {
namespace {

constexpr unsigned kParseOptions = pugi::parse_default;

// Line and column (both from 1, the column in characters) of a byte offset, as an editor shows them.
std::string placeOf(std::string_view text, std::ptrdiff_t offset) {
  const auto end = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(text.size())));
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {  // not a UTF-8 continuation byte
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

void checkResult(std::string_view text, const pugi::xml_parse_result& result, const pugi::xml_document& document) {
  if (!result)
    fail(DecodingError::Kind::dataCorrupted, {},
         std::string("not well-formed XML at ") + placeOf(text, result.offset) + ": " + result.description());
  if (!document.document_element()) fail(DecodingError::Kind::dataCorrupted, {}, "the document has no element");
}

}  // namespace

XmlDocument::XmlDocument(std::unique_ptr<pugi::xml_document> document, std::unique_ptr<char[]> text)
    : text_(std::move(text)), document_(std::move(document)) {}
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

XmlDocument XmlDocument::parse(std::string_view text) {
  DomLinks::check();
  auto document = std::make_unique<pugi::xml_document>();
  const auto result = document->load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_auto);
  checkResult(text, result, *document);
  return XmlDocument(std::move(document));
}

XmlDocument XmlDocument::load(const std::filesystem::path& file) {
  // The file's text is read in one call and parsed where it lies, the document keeping it: the
  // library's own reading went through a stdio stream, nine system calls a file where this takes five.
  // Only a file that does not parse is read again, for the line and column of its fault (parsing
  // in place rewrites the text as it goes).
  const auto read = [&file] {
    std::optional<FileBytes> bytes = readFileBytes(file, std::numeric_limits<std::uintmax_t>::max());
    if (!bytes) fail(DecodingError::Kind::dataCorrupted, {}, "the file cannot be read");
    return std::move(*bytes);
  };
  DomLinks::check();
  FileBytes text = read();
  auto document = std::make_unique<pugi::xml_document>();
  if (document->load_buffer_inplace(text.data.get(), text.size, kParseOptions, pugi::encoding_auto) &&
      document->document_element())
    return XmlDocument(std::move(document), std::move(text.data));
  document.reset();
  const FileBytes again = read();
  return parse(std::string_view(again.data.get(), again.size));
}

XmlValue XmlDocument::root() const { return XmlValue(document_->document_element()); }

}  // namespace oblanto
