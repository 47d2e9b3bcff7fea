/*
 * Finds the media of an order position by walking the content groups and reading the description
 * file each may hold. Both look-ups share the walk but end it differently: lookUpMedia stops at
 * the first description it meets, while mediaAvailable goes on to later groups until a described
 * file exists. A file name from a description counts only when it is plain and resolves to a place
 * inside the content root.
 */
#include "ads/model/media_lookup.h"

#include "content/model/media_type.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

struct Description {
  fs::path mediaFolder;
  std::shared_ptr<MediaFileDataType> record;  // none: the file is there but cannot be read
};

// Visits the groups' descriptions of the media in name order until `visit` answers true.
// False when the content root cannot be listed.
template <typename Visit>
bool forEachDescription(const std::string& mediaId, const fs::path& root, Visit visit) {
  const auto groups = MediaType::entryNames(root);
  if (!groups) return false;
  for (const std::string& group : *groups) {
    const fs::path media = root / group / "media";
    const fs::path file = media / (mediaId + ".meta");
    std::error_code ec;
    // A group without the description, or one where the check itself fails, is passed over.
    if (!fs::exists(file, ec)) continue;
    if (visit(Description{media, MediaType::readRecord(file)})) break;
  }
  return true;
}

// The media file a description names, when it is a plain name and lies inside the content root.
std::optional<fs::path> mediaFile(const Description& d, const fs::path& root) {
  if (!MediaType::isPlainFileName(d.record->filename)) return std::nullopt;
  fs::path file = d.mediaFolder / d.record->filename;
  if (!liesInside(file, root)) return std::nullopt;
  return file;
}

}  // namespace

bool liesInside(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const fs::path base = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  // Compared by path parts, not by text: /a/content2 against /a/content gives ../content2 and is
  // outside, though the text begins alike. The folder itself gives "." and counts as inside.
  const fs::path relative = resolved.lexically_relative(base);
  return !relative.empty() && *relative.begin() != ".." && !relative.is_absolute();
}

bool lookUpMedia(OrderPosition& position, const std::optional<fs::path>& contentRoot, std::string& error) {
  position.realmediaType = position.mediaType;
  // Without a content root the position's own media type stands and the look-up succeeds.
  if (!contentRoot) return true;
  if (!MediaType::isPlainFileName(position.mediaId)) {
    position.realmediaType.clear();
    return true;
  }
  bool failed = false;
  position.realmediaType.clear();
  const bool listed = forEachDescription(position.mediaId, *contentRoot, [&](const Description& d) {
    if (!d.record) {
      error = "the media description of " + position.mediaId + " cannot be read";
      failed = true;
      return true;
    }
    position.realmediaType = std::string(toString(d.record->mediatype));
    // When the named file is refused, the type stays set, url is left as it was and no further
    // group is tried.
    if (auto file = mediaFile(d, *contentRoot)) position.url = file->string();
    return true;
  });
  if (!listed) error = "the content folder cannot be listed";
  return listed && !failed;
}

bool mediaAvailable(OrderPosition& position, const std::optional<fs::path>& contentRoot) {
  if (position.mediaType != "media") return true;
  if (!contentRoot || !MediaType::isPlainFileName(position.mediaId)) return false;
  bool available = false;
  forEachDescription(position.mediaId, *contentRoot, [&](const Description& d) {
    if (!d.record) return true;  // unreadable: not available
    position.realmediaType = std::string(toString(d.record->mediatype));
    std::error_code ec;
    const auto file = mediaFile(d, *contentRoot);
    available = file && fs::is_regular_file(*file, ec);
    // False lets the walk go on, so a group whose file is missing does not hide a later one that
    // has it.
    return available;
  });
  return available;
}

}  // namespace oblanto
