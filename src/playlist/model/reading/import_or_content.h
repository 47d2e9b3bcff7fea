#pragma once

#include <memory>
#include <variant>

#include "playlist/model/content/content_type.h"
#include "playlist/model/import_type.h"

namespace oblanto {

// One entry of a node's "subelements": an "import" of a further node file or an inline "content"
// element of a slide. Any other element name does not decode. Both are held by reference: a slide
// holds one entry per content element, and an import held in place took 104 bytes for each.
using ImportOrContent = std::variant<std::shared_ptr<const ImportType>, std::shared_ptr<ContentType>>;

ImportOrContent decodeImportOrContent(const XmlValue& entry);

}  // namespace oblanto
