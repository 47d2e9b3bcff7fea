/*
 * Decodes the description of a data source and loads its text file into RFID rows. Loading first
 * checks that the names stay inside the group's media folder, then reads the file, splits it into
 * lines and columns, and takes the variable name shared by all rows from the first line. Problems
 * give an empty result instead of an exception from the parsing.
 */
#include "playlist/model/content/content_data_source_type.h"

#include <cstdint>
#include <limits>

#include "base/file_text.h"
#include "base/logging/log.h"
#include "base/text.h"
#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {
namespace {

std::string without(std::string_view text, std::string_view removed) {
  std::string result;
  result.reserve(text.size());
  for (char c : text)
    if (removed.find(c) == std::string_view::npos) result.push_back(c);
  return result;
}

// The parts are views into `text`, which must outlive them. There is at least one part, and empty
// parts are kept: "a;b;" split at ";" gives "a", "b" and an empty part. An empty separator gives
// the whole text, as searching for it would never advance.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  if (separator.empty()) return {text};
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Names from content stay inside their folder: relative, and without "." or ".." parts.
bool isContainedRelative(const std::filesystem::path& path) {
  // The root name is checked separately because on Windows a path such as "C:x" has a drive and is
  // still not absolute.
  if (path.empty() || path.is_absolute() || path.has_root_name()) return false;
  for (const auto& part : path)
    if (part == ".." || part == "." || part.empty()) return false;
  return true;
}

}  // namespace

// Spaces are dropped from the tag and the variable name but kept in the data. Removing "\r" here
// also copes with files that have Windows line ends, since lines are split at "\n" only.
RFIDEntry::RFIDEntry(std::string_view rfid, std::string_view variableName, std::string_view data)
    : rfid_(without(rfid, " \n\t\r")), variableName_(without(variableName, " \n\t\r")), data_(without(data, "\n\t\r")) {}

ContentDataSourceType ContentDataSourceType::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  ContentDataSourceType d;
  d.origin = node.require<std::string>("origin");
  d.source = node.require<std::string>("source");
  d.media_id = node.require<std::string>("media_id");
  d.media_file = node.require<std::string>("media_file");
  d.media_origname = node.require<std::string>("media_origname");
  d.separator = node.require<std::string>("separator");
  return d;
}

void ContentDataSourceType::encode(KeyedWriter& writer) const {
  writer.write("origin", origin);
  writer.write("source", source);
  writer.write("media_id", media_id);
  writer.write("media_file", media_file);
  writer.write("media_origname", media_origname);
  writer.write("separator", separator);
}

std::vector<RFIDEntry> ContentDataSourceType::loadRFIDEntries(
    const std::string& rootId, const std::optional<std::filesystem::path>& contentRoot) const {
  if (!contentRoot) return {};
  const std::filesystem::path group(rootId);
  const std::filesystem::path file(source);
  // The group must be a single folder name: "g1" passes, "g1/sub" does not. The source may lie in
  // subfolders.
  if (!isContainedRelative(group) || std::distance(group.begin(), group.end()) != 1 || !isContainedRelative(file)) {
    LOG_WARNING("data source {} of content group {} lies outside the group's media folder, ignored", source, rootId);
    return {};
  }
  const auto path = *contentRoot / group / "media" / file;
  std::error_code ec;
  // A file that is not there is no error and is not logged, unlike one that cannot be read.
  if (!std::filesystem::exists(path, ec)) return {};
  auto read = readFileText(path, std::numeric_limits<std::uintmax_t>::max());
  if (!read || !isValidUtf8(*read)) {
    LOG_ERROR("could not read data source file {}", path.filename().string());
    return {};
  }
  // Lines, header and columns below are views into this string, so it has to live until the
  // entries have copied their texts.
  const std::string text = std::move(*read);
  const auto lines = split(text, "\n");
  const auto header = split(lines.front(), separator);
  const std::string variable = header.size() >= 2 ? std::string(header[1]) : std::string("RFID_URL");
  std::vector<RFIDEntry> entries;
  for (const auto line : lines) {
    const auto columns = split(line, separator);
    // Other column counts are dropped: with ";" the line "04A1;menu" gives a row, while a blank
    // line or "a;b;c" gives none.
    if (columns.size() == 2) entries.emplace_back(columns[0], variable, columns[1]);
  }
  return entries;
}

}  // namespace oblanto
