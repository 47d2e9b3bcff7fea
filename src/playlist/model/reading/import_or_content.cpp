/*
 * Turns one entry of a node's list into a shared import or content record, chosen by the exact
 * element name.
 */
#include "playlist/model/reading/import_or_content.h"

#include <memory>
#include <string>

#include "playlist/model/reading/built_by.h"
#include "playlist/model/reading/playlist_error.h"
#include "playlist/model/reading/record_pool.h"

namespace oblanto {

ImportOrContent decodeImportOrContent(const XmlValue& entry) {
  const std::string_view name = entry.name();
  if (name == "import") {
    // Converted to a pointer to const, the variant's import alternative; content stays modifiable.
    return std::shared_ptr<const ImportType>(
        makeRecord<ImportType>(BuiltBy{[&] { return ImportType::decode(entry); }}));
  }
  if (name == "content") return makeRecord<ContentType>(BuiltBy{[&] { return ContentType::decode(entry); }});
  // An unknown name fails the entry instead of being skipped.
  fail(DecodingError::Kind::typeMismatch, entry.path(),
       "unknown subelement \"" + std::string(name) + "\", expected import or content");
}

}  // namespace oblanto
