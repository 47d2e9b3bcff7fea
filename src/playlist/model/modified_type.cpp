/*
 * Converts a utc text and a nested user to and from keyed form; all keys are required, so a user
 * without a name fails the whole record.
 */
#include "playlist/model/modified_type.h"

#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {

UserType UserType::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  // Braces evaluate left to right, so when both keys are missing the error names id.
  return {node.require<std::int64_t>("id"), node.require<std::string>("name")};
}

void UserType::encode(KeyedWriter& writer) const {
  writer.write("id", id);
  writer.write("name", name);
}

ModifiedType ModifiedType::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  ModifiedType modified;
  // Kept as text; its format is not checked here.
  modified.utc = node.require<std::string>("utc");
  modified.user = node.require<UserType>("user");
  return modified;
}

void ModifiedType::encode(KeyedWriter& writer) const {
  writer.write("utc", utc);
  writer.write("user", user);
}

}  // namespace oblanto
