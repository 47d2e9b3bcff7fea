// The small records of a text or list component: alignment, columns, program and channel refs.
#include "playlist/model/column.h"
#include "playlist/model/content/align_type.h"
#include "playlist/model/program_type.h"
#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {

AlignType AlignType::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  AlignType a;
  a.horizontal = node.require<std::string>("horizontal");
  a.vertical = node.require<std::string>("vertical");
  return a;
}

void AlignType::encode(KeyedWriter& writer) const {
  writer.write("horizontal", horizontal);
  writer.write("vertical", vertical);
}

Column Column::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  Column c;
  c.title = node.require<std::string>("title");
  // The keyword is the node's own text, also when "title" is a child element beside it.
  const auto keyword = node.ownText();
  if (!keyword) fail(DecodingError::Kind::valueNotFound, node.path(), "a column needs its keyword as text");
  const auto column = keywordCase<ColumnValue>(*keyword);
  if (!column) failKeyword(node.self(), *keyword);
  c.value = *column;
  return c;
}

void Column::encode(KeyedWriter& writer) const {
  writer.write("title", title);
  writer.writeOwnText(keywordOf(value));
}

ProgramType ProgramType::decode(const XmlValue& value) {
  return {value.keyed().optional<std::string>("id").value_or("")};
}
void ProgramType::encode(KeyedWriter& writer) const { writer.write("id", id); }

ChannelType ChannelType::decode(const XmlValue& value) {
  return {value.keyed().optional<std::string>("id").value_or("")};
}
void ChannelType::encode(KeyedWriter& writer) const { writer.write("id", id); }

}  // namespace oblanto
