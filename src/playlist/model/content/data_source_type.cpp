/*
 * Reads and writes the source of a menu's entries: the outer decode supplies defaults for missing
 * keys and survives a bad remote record, which the inner decode rejects.
 */
#include "playlist/model/content/data_source_type.h"

#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {

DataSourceType::RemoteType DataSourceType::RemoteType::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  RemoteType r;
  // Both keys are required, so a host without a playlist fails the whole remote record.
  r.host = node.require<std::string>("host");
  r.playlist = node.require<std::string>("playlist");
  return r;
}

void DataSourceType::RemoteType::encode(KeyedWriter& writer) const {
  writer.write("host", host);
  writer.write("playlist", playlist);
}

DataSourceType DataSourceType::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  DataSourceType d;
  d.type = node.optional<SourceType>("type").value_or(SourceType::playlist);
  // A missing key becomes the empty text, so datatype is set after every successful decode.
  d.datatype = node.optional<std::string>("datatype").value_or("");
  d.channel = node.optional<ChannelType>("channel");
  d.program = node.optional<ProgramType>("program");
  // attempt turns a failure of the remote record into an absent one.
  d.remote = node.attempt<RemoteType>("remote");
  return d;
}

void DataSourceType::encode(KeyedWriter& writer) const {
  writer.write("type", type);
  writer.write("datatype", datatype);
  writer.write("channel", channel);
  writer.write("program", program);
  writer.write("remote", remote);
}

}  // namespace oblanto
