#include "playlist/model/params_type.h"

#include "base/logging/cloud_log.h"
#include "playlist/model/content/content_params_type.h"
#include "playlist/model/reading/keyed_writer.h"
#include "playlist/model/reading/record_fields.h"

namespace oblanto {
namespace {

// The node keys, then those only a content element's parameters have.
constexpr auto kParamsKeys =
    recordKeys("name", "visible", "locked", "comment", "rfid", "syncid", "customerref", "position", "time", "closable",
               "draggable", "isinput", "ishero", "containerid", "targetid", "reappear");

}  // namespace

class ParamsFields : public RecordFields<kParamsKeys> {
 public:
  using RecordFields::RecordFields;
};

void ParamsType::decodeNodeKeys(const ParamsFields& node) {
  name = node.require<std::string>("name");
  visible = node.optional<bool>("visible").value_or(true);
  locked = node.optional<bool>("locked").value_or(false);
  comment = node.optional<std::string>("comment");
  rfid = node.optional<std::string>("rfid");
  syncid = node.optional<std::string>("syncid").value_or("");
  customerref = node.optional<std::string>("customerref");
  // The position before the time: a bad position is reported even when the time is bad too.
  try {
    position = node.require<PositionType>("position");
  } catch (const PlaylistException&) {
    DDLogCloud("component " + name + " has an invalid position", LogLevel::alert);
    fail(ParserError::invalidPosition());
  }
  time = node.require<TimeType>("time");
}

ParamsType ParamsType::decode(const XmlValue& value) {
  ParamsType params;
  params.decodeNodeKeys(ParamsFields(value));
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

ContentParamsType::ContentParamsType(std::string name_, TimeType time_, PositionType position_, bool draggable_,
                                     bool reappear_)
    : draggable(draggable_), reappear(reappear_) {
  name = std::move(name_);
  time = std::move(time_);
  position = std::move(position_);
}

ContentParamsType ContentParamsType::decode(const XmlValue& value) {
  const ParamsFields node(value);
  ContentParamsType params;
  params.closable = node.optional<bool>("closable").value_or(false);
  params.draggable = node.optional<bool>("draggable").value_or(false);
  params.isinput = node.optional<bool>("isinput").value_or(false);
  params.ishero = node.optional<bool>("ishero").value_or(false);
  params.containerid = node.optional<std::string>("containerid");
  if (!params.containerid) params.containerid = node.optional<std::string>("targetid");
  params.reappear = node.optional<bool>("reappear").value_or(true);
  params.decodeNodeKeys(node);
  return params;
}

void ContentParamsType::encode(KeyedWriter& writer) const {
  ParamsType::encode(writer);
  writer.write("closable", closable);
  writer.write("draggable", draggable);
  writer.write("isinput", isinput);
  writer.write("ishero", ishero);
  writer.write("containerid", containerid);
  writer.write("reappear", reappear);
}

}  // namespace oblanto
