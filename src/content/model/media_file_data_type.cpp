/*
 * Carries a media record from its XML form to its JSON form. Decoding reads each key on its own
 * and puts a default in place of what is absent, so a sparse record still gives a usable object.
 * The folder is not part of the XML: until a caller sets `path`, filePath() gives none and the
 * JSON has no "path" key.
 */
#include "content/model/media_file_data_type.h"

#include <nlohmann/json.hpp>

#include "playlist/model/reading/keyed_node.h"

namespace oblanto {

MediaFileDataType::MediaFileDataType(std::string uuid, std::string filename, std::string originalname,
                                     std::optional<std::filesystem::path> path, MediaTypeEnum mediatype,
                                     std::string category, std::int64_t importance, std::int64_t everyxtimes,
                                     std::string validFrom, std::string validTo, std::string playFrom,
                                     std::string playTo)
    : uuid(std::move(uuid)),
      filename(std::move(filename)),
      originalname(std::move(originalname)),
      path(std::move(path)),
      mediatype(mediatype),
      category(std::move(category)),
      importance(importance),
      everyxtimes(everyxtimes),
      validFrom(std::move(validFrom)),
      validTo(std::move(validTo)),
      playFrom(std::move(playFrom)),
      playTo(std::move(playTo)) {}

MediaFileDataType MediaFileDataType::decode(const XmlValue& value) {
  const KeyedNode node(value.element());
  MediaFileDataType r;
  // Absent and empty text become the same empty string, so consumers cannot tell them apart
  // afterwards.
  auto text = [&](const char* key) { return node.attempt<std::string>(key).value_or(std::string()); };
  r.uuid = text("uuid");
  r.filename = text("filename");
  r.originalname = text("originalname");
  r.category = text("category");
  r.importance = node.attempt<std::int64_t>("importance").value_or(0);
  r.everyxtimes = node.attempt<std::int64_t>("everyxtimes").value_or(0);
  r.validFrom = text("validFrom");
  r.validTo = text("validTo");
  r.playFrom = text("playFrom");
  r.playTo = text("playTo");
  // A missing "mediatype" arrives here as an empty string, which matches no known name and so ends
  // as NONE too.
  r.mediatype = mediaTypeFromString(text("mediatype")).value_or(MediaTypeEnum::NONE);
  return r;
}

std::optional<std::filesystem::path> MediaFileDataType::filePath() const {
  if (!path) return std::nullopt;
  // Only joins the two parts, "/srv/g/media" and "a.png" giving "/srv/g/media/a.png"; the disk is
  // not asked whether the file exists.
  return *path / filename;
}

std::string folderURL(const std::filesystem::path& folder) {
  std::string text = std::filesystem::absolute(folder).lexically_normal().string();
  if (text.empty() || text.back() != '/') text += '/';
  return "file://" + text;
}

void to_json(nlohmann::ordered_json& json, const MediaFileDataType& r) {
  // ordered_json writes keys in the order they are first assigned, so moving a line below changes
  // the output.
  json = nlohmann::ordered_json::object();
  json["uuid"] = r.uuid;
  json["filename"] = r.filename;
  json["originalname"] = r.originalname;
  if (r.path) json["path"] = folderURL(*r.path);
  json["mediatype"] = toString(r.mediatype);
  json["category"] = r.category;
  json["importance"] = r.importance;
  json["everyxtimes"] = r.everyxtimes;
  json["validFrom"] = r.validFrom;
  json["validTo"] = r.validTo;
  json["playFrom"] = r.playFrom;
  json["playTo"] = r.playTo;
}

}  // namespace oblanto
