/*
 * Reads a node's optional validity; a slide left without one counts as valid at any time.
 */
#include "playlist/model/dependencies_type.h"

#include "playlist/model/reading/keyed_node.h"

namespace oblanto {

DependenciesType DependenciesType::decode(const XmlValue& value) {
  DependenciesType d;
  d.validity = KeyedNode(value.element()).optional<ValidityType>("validity");
  return d;
}

}  // namespace oblanto
