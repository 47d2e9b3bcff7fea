/*
 * Reads and writes the parameters of playlist nodes and of content elements. Both decoders make
 * one walk over the element, and a callback stores each key as it is met. The content decoder
 * keeps its own keys and hands the rest to readNodeKey, so one key table serves both.
 * finishNodeKeys must follow the walk, because it reports the walk's failure and then looks up the
 * position and the time.
 */
#include "playlist/model/params_type.h"

#include "base/logging/cloud_log.h"
#include "playlist/model/content/content_params_type.h"
#include "playlist/model/reading/keyed_writer.h"
#include "playlist/model/reading/record_fields.h"

namespace oblanto {
namespace {

// In reading order: a content element's own keys, then the node keys.
constexpr auto kParamsKeys =
    recordKeys("closable", "draggable", "isinput", "ishero", "containerid", "targetid", "reappear", "name", "visible",
               "locked", "comment", "rfid", "syncid", "customerref", "position", "time");
// "targetid" is read only when "containerid" is not there.
constexpr auto kParamsIndexed = kParamsKeys.set("targetid", "position", "time");
constexpr auto kParamsRequired = kParamsKeys.set("name", "position", "time");

}  // namespace

// A named class, unlike an alias of the template, can be declared ahead in the header, which keeps
// the key tables in this file.
class ParamsFields : public RecordWalk<kParamsKeys, kParamsIndexed, kParamsRequired> {
 public:
  using RecordWalk::RecordWalk;
};

void ParamsType::readNodeKey(std::size_t key, const XmlValue& value) {
  switch (key) {
    case kParamsKeys.at("name"): name = readAs<std::string>(value); break;
    case kParamsKeys.at("visible"): visible = readAs<bool>(value); break;
    case kParamsKeys.at("locked"): locked = readAs<bool>(value); break;
    case kParamsKeys.at("comment"): comment = readAs<Sparse<std::string>>(value); break;
    case kParamsKeys.at("rfid"): rfid = readAs<Sparse<std::string>>(value); break;
    case kParamsKeys.at("syncid"): syncid = readAs<std::string>(value); break;
    case kParamsKeys.at("customerref"): customerref = readAs<Sparse<std::string>>(value); break;
    // A plain node may carry content keys such as "closable"; they are ignored here, not treated
    // as errors.
    default: break;
  }
}

void ParamsType::finishNodeKeys(const ParamsFields& node) {
  // A failure of the walk comes first, ahead of a bad position or time.
  node.settle();
  // The position before the time: a bad position is reported even when the time is bad too.
  try {
    position = node.require<PositionType>("position");
  } catch (const PlaylistException&) {
    // The walk has already filled in the name, so the report can tell which component is meant.
    DDLogCloud("component " + name + " has an invalid position", LogLevel::alert);
    fail(ParserError::invalidPosition());
  }
  time = node.require<TimeType>("time");
}

ParamsType ParamsType::decode(const XmlValue& value) {
  ParamsType params;
  const ParamsFields node(value, [&](std::size_t key, const XmlValue& v) { params.readNodeKey(key, v); });
  params.finishNodeKeys(node);
  return params;
}

void ParamsType::encode(KeyedWriter& writer) const {
  writer.write("name", name);
  writer.write("visible", visible);
  writer.write("locked", locked);
  writer.write("comment", comment);
  writer.write("rfid", rfid);
  writer.write("syncid", syncid);
  writer.write("customerref", customerref);
  writer.write("position", position);
  writer.write("time", time);
}

// The inherited fields are assigned in the body because an initializer list can't name members of
// a base class.
ContentParamsType::ContentParamsType(std::string name_, TimeType time_, PositionType position_, bool draggable_,
                                     bool reappear_)
    : draggable(draggable_), reappear(reappear_) {
  name = std::move(name_);
  time = std::move(time_);
  position = std::move(position_);
}

ContentParamsType ContentParamsType::decode(const XmlValue& value) {
  ContentParamsType params;
  const ParamsFields node(value, [&](std::size_t key, const XmlValue& v) {
    switch (key) {
      case kParamsKeys.at("closable"): params.closable = readAs<bool>(v); break;
      case kParamsKeys.at("draggable"): params.draggable = readAs<bool>(v); break;
      case kParamsKeys.at("isinput"): params.isinput = readAs<bool>(v); break;
      case kParamsKeys.at("ishero"): params.ishero = readAs<bool>(v); break;
      case kParamsKeys.at("containerid"): params.containerid = readAs<Sparse<std::string>>(v); break;
      case kParamsKeys.at("reappear"): params.reappear = readAs<bool>(v); break;
      default: params.readNodeKey(key, v);
    }
  });
  // With only targetid="5" the container becomes "5"; with containerid="3" as well, it stays "3".
  if (!params.containerid) params.containerid = node.optional<std::string>("targetid");
  params.finishNodeKeys(node);
  return params;
}

void ContentParamsType::encode(KeyedWriter& writer) const {
  // The qualified call runs the base version; an unqualified one would call this override again
  // without end.
  ParamsType::encode(writer);
  writer.write("closable", closable);
  writer.write("draggable", draggable);
  writer.write("isinput", isinput);
  writer.write("ishero", ishero);
  // A container read from "targetid" is also written under this key, so the older spelling does
  // not survive a round trip.
  writer.write("containerid", containerid);
  writer.write("reappear", reappear);
}

}  // namespace oblanto
