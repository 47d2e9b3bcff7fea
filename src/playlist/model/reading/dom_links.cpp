#include "playlist/model/reading/dom_links.h"

#include "base/logging/log.h"

namespace oblanto {
namespace {

// Every kind of node a parse can keep, attributes with and without text among them.
constexpr char kProbe[] =
    "<?xml version=\"1.0\"?><!DOCTYPE r><!-- a comment --><?pi data?>"
    "<r a=\"1\" b=\"\" c=\"three\">text<e/><![CDATA[data]]><f g=\"h\">inner<?in side?><!-- c --></f>tail</r>";

// The text the library answers for a field read: the field itself, or its own "" for none. The
// field is never followed: read from another layout, it may point anywhere.
bool sameText(const char* read, const char* asked) { return read == asked || (read == nullptr && *asked == '\0'); }

}  // namespace

void DomLinks::check() {
  static const bool checked = [] {
    const bool matches = layoutMatches();
    if (!matches)
      LOG_INFO("pugixml keeps its nodes otherwise than this build reads them: documents are read through its calls");
    direct_.store(matches, std::memory_order_relaxed);
    return true;
  }();
  (void)checked;
}

void DomLinks::readThroughCalls(bool throughCalls) {
  check();
  direct_.store(!throughCalls && layoutMatches(), std::memory_order_relaxed);
}

bool DomLinks::layoutMatches() {
  pugi::xml_document document;
  if (!document.load_string(kProbe, pugi::parse_full)) return false;
  // Every node of the probe, the document itself first, each compared with what the library answers.
  const auto matches = [&](const auto& self, pugi::xml_node node) -> bool {
    const NodeFields* read = fields(node);
    if (static_cast<pugi::xml_node_type>(read->header & kTypeMask) != node.type()) return false;
    if (!sameText(read->name, node.name()) || !sameText(read->value, node.value())) return false;
    if (read->parent != node.parent().internal_object() || read->firstChild != node.first_child().internal_object() ||
        read->nextSibling != node.next_sibling().internal_object() ||
        read->firstAttribute != node.first_attribute().internal_object())
      return false;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
      const AttributeFields* field = fields(a);
      if (!sameText(field->name, a.name()) || !sameText(field->value, a.value()) ||
          field->next != a.next_attribute().internal_object())
        return false;
    }
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
      if (!self(self, child)) return false;
    return true;
  };
  return matches(matches, document);
}

}  // namespace oblanto
