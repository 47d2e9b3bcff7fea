/*
 * Reads and writes the entry and exit transitions as two independent halves.
 */
#include "playlist/model/content/transitions_type.h"

#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {

TransitionsType TransitionsType::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  TransitionsType t;
  // attempt also gives nothing for a half that fails to decode, so a malformed "in" leaves "out"
  // intact.
  t.in = node.attempt<TransitionType>("in").value_or(TransitionType::defaultTransition());
  t.out = node.attempt<TransitionType>("out").value_or(TransitionType::defaultTransition());
  return t;
}

void TransitionsType::encode(KeyedWriter& writer) const {
  writer.write("in", in);
  writer.write("out", out);
}

}  // namespace oblanto
