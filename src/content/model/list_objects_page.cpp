/*
 * Turns the object store's XML answers into plain structs with pugixml. Both decoders parse the
 * text, look up the expected root element and give nothing when either step fails. Within a
 * listing, a missing or unreadable field only leaves its own member unset, so one odd entry does
 * not cost the whole page.
 */
#include "content/model/list_objects_page.h"

#include <pugixml.hpp>

#include <charconv>

#include "base/text.h"
#include "content/model/iso8601.h"

namespace oblanto {

namespace {

// Keeps absent and empty apart: no such element gives none, an element without text gives an empty
// string.
std::optional<std::string> childText(const pugi::xml_node& node, const char* name) {
  auto child = node.child(name);
  if (!child) return std::nullopt;
  return std::string(child.text().get());
}

}  // namespace

std::optional<ListObjectsPage> decodeListObjectsPage(std::string_view xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return std::nullopt;
  auto root = doc.child("ListBucketResult");
  if (!root) return std::nullopt;
  ListObjectsPage page;
  auto truncated = childText(root, "IsTruncated");
  page.isTruncated = truncated && *truncated == "true";
  if (auto token = childText(root, "NextContinuationToken"); token && !token->empty())
    page.nextContinuationToken = *token;
  for (auto contents : root.children("Contents")) {
    S3Object object;
    object.key = childText(contents, "Key");
    if (auto size = childText(contents, "Size")) {
      std::int64_t value = 0;
      auto [end, ec] = std::from_chars(size->data(), size->data() + size->size(), value);
      // The whole text must be one non-negative number: "12x" yields 12 but stops before the end,
      // so size stays unset, as it does on overflow.
      if (ec == std::errc{} && end == size->data() + size->size() && value >= 0) object.size = value;
    }
    object.eTag = childText(contents, "ETag");
    if (auto modified = childText(contents, "LastModified"))
      object.lastModified = parseInternetDateTime(*modified, false);
    page.objects.push_back(std::move(object));
  }
  return page;
}

std::optional<S3ErrorDocument> decodeS3Error(std::string_view xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return std::nullopt;
  // A missing Code or Message is no failure: pugixml gives empty text for a null node.
  auto root = doc.child("Error");
  if (!root) return std::nullopt;
  // The store's own words go on into task messages and logs: valid UTF-8 whatever it sent.
  return S3ErrorDocument{validUtf8(root.child("Code").text().get()), validUtf8(root.child("Message").text().get())};
}

}  // namespace oblanto
