/*
 * Builds the index of media records from the content folder on disk and looks records up in it.
 * For each group folder, build() first reads the tree file and fills its file entries from their
 * records, then separately collects the group's record files into `files`, where getMediaFile()
 * searches. Problems with single files come back as null and are skipped, so one bad file does not
 * stop the build.
 */
#include "content/model/media_type.h"

#include <algorithm>

#include "base/logging/log.h"
#include "playlist/model/reading/xml_document.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

// Entry names of a folder in name order; empty when it cannot be listed.
std::vector<std::string> listFolder(const fs::path& folder) {
  return MediaType::entryNames(folder).value_or(std::vector<std::string>{});
}

bool isSmallRegularFile(const fs::path& file) {
  // The error code is tested after file_size because the file can vanish between the two calls;
  // the size is meaningless then.
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  const auto size = fs::file_size(file, ec);
  return !ec && size <= MediaType::kMaxRecordFileSize;
}

bool isRecordFileName(const std::string& name) {
  // The words are searched anywhere in the name, so "a1.meta" is a record while "folder.meta" and
  // "tree.meta" are not.
  return name.ends_with(".meta") && name.find("folder") == std::string::npos &&
         name.find("tree") == std::string::npos && name.find("font") == std::string::npos;
}

std::shared_ptr<MediaFoldersType> readTree(const fs::path& media) {
  // "tree.meta" gets its turn only when "folder.meta" is absent, no regular file, too large or
  // gone by the time it is loaded. A "folder.meta" that is present but does not parse or decode
  // ends the search with no tree.
  for (const char* name : {"folder.meta", "tree.meta"}) {
    const fs::path file = media / name;
    if (!isSmallRegularFile(file)) continue;
    // Held outside the try block because decoding below still reads from the loaded document.
    std::optional<XmlDocument> document;
    try {
      document.emplace(XmlDocument::load(file));
    } catch (const PlaylistException&) {
      // Unreadable, or not XML: try the other name only when this one could not be read at all.
      std::error_code ec;
      if (fs::exists(file, ec)) return nullptr;
      continue;
    }
    auto decoded = decodeCatching([&] { return MediaFoldersType::decode(document->root()); });
    if (!decoded) return nullptr;
    return std::make_shared<MediaFoldersType>(std::move(decoded).value());
  }
  return nullptr;
}

}  // namespace

std::optional<std::vector<std::string>> MediaType::entryNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    LOG_ERROR("Error trying to read contents of directory: {}: {}", folder.string(), ec.message());
    return std::nullopt;
  }
  // When stepping on fails, the iterator becomes the end iterator, so the names gathered so far
  // are still returned; only a failure to open the folder gives none.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::shared_ptr<MediaFileDataType> MediaType::readRecord(const fs::path& file) {
  if (!isSmallRegularFile(file)) return nullptr;
  // Loading and decoding run inside the same guard, so bad XML and bad content both end as null.
  auto decoded = decodeCatching([&] { return MediaFileDataType::decode(XmlDocument::load(file).root()); });
  if (!decoded) return nullptr;
  return std::make_shared<MediaFileDataType>(std::move(decoded).value());
}

bool MediaType::isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

MediaType MediaType::build(const fs::path& contentFolder) {
  MediaType library;
  if (contentFolder.empty()) return library;
  for (const std::string& group : listFolder(contentFolder)) {
    // Groups are folders: a README or .gitignore beside them is no group, and a folder without a
    // media folder has nothing to list.
    std::error_code ec;
    if (!fs::is_directory(contentFolder / group, ec)) continue;
    const fs::path media = contentFolder / group / "media";
    if (!fs::is_directory(media, ec)) {
      // Indexing creates the entry, so the group is known in `files` with no records.
      library.files[group].clear();
      continue;
    }
    if (auto tree = readTree(media)) {
      tree->contentGroup = group;
      tree->path = media;
      // The tree's list is already flat, so this reaches the entries of nested folders without
      // recursion.
      for (const auto& folder : tree->folder) {
        for (const auto& entry : folder->file) {
          // The id comes from the tree file and is joined to a path next; a name with "/" or ".."
          // could point outside the media folder.
          if (!MediaType::isPlainFileName(entry->id)) continue;
          // The id is used as the full file name, with no extension added. When no record can be
          // read, the entry keeps whatever fileData the tree file gave it.
          if (auto record = MediaType::readRecord(media / entry->id)) entry->fileData = std::move(record);
        }
      }
      library.cgFolder.push_back(std::move(tree));
    }
    auto& records = library.files[group];
    records.clear();
    for (const std::string& name : listFolder(media)) {
      if (!isRecordFileName(name)) continue;
      if (auto record = MediaType::readRecord(media / name)) {
        // The record file does not say where it lies, and filePath() needs this folder.
        record->path = media;
        records.push_back(std::move(record));
      }
    }
  }
  return library;
}

std::shared_ptr<MediaFileDataType> MediaType::getMediaFile(const std::string& id, const std::string& folder) const {
  // find() rather than indexing, which would add an entry for an unknown group and is not possible
  // on a const map.
  const auto it = files.find(folder);
  if (it == files.end()) return nullptr;
  for (const auto& record : it->second) {
    if (record->uuid == id) return record;
  }
  return nullptr;
}

}  // namespace oblanto
