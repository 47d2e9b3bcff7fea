/*
 * Chooses the record type of one subelement by its exact element name, import or content; any
 * other name throws typeMismatch with the entry's path.
 */
#include "playlist/model/import_or_content.h"

#include <string>

#include "playlist/model/playlist_error.h"

namespace oblanto {

ImportOrContent decodeImportOrContent(const XmlValue& entry) {
  if (entry.name() == "import") return ImportType::decode(entry);
  if (entry.name() == "content") return std::make_shared<ContentType>(ContentType::decode(entry));
  fail(DecodingError::Kind::typeMismatch, entry.path(),
       "unknown subelement \"" + std::string(entry.name()) + "\", expected import or content");
}

}  // namespace oblanto
