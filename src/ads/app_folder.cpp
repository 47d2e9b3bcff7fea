/*
 * Ties an advertising app's folder on disk to the items of its playlist. The functions share no
 * state: open yields the folder the others work in, localFiles maps what lies below it, and
 * markLocalFiles looks each item up in that map. The lookup works only while both sides cut names
 * alike, by the text before the last dot. Failures come back as an empty result, with a log line
 * where the folder or the index itself is at fault.
 */
#include "ads/app_folder.h"

#include <cerrno>

#include "ads/app_request.h"
#include "base/atomic_file.h"
#include "base/file_text.h"
#include "base/logging/cloud_log.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

// The log text in readIndex names this limit as 64 MiB, so the two change together.
constexpr std::size_t kIndexBytes = 64 * 1024 * 1024;

}  // namespace

std::optional<fs::path> AppFolder::open(const fs::path& external, const std::string& appName) {
  const fs::path folder = external / appName;
  std::error_code ec;
  // The result is not looked at: an existing folder is no error, and a failure shows in the checks
  // below. A name such as ".." or "a/b" is refused there as well, because the folder's resolved
  // parent is then not `external`.
  fs::create_directories(folder, ec);
  // The folder must be a folder of its own right under "external", not a link elsewhere.
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory || !liesDirectlyIn(folder / "x", folder) ||
      fs::canonical(folder, ec).parent_path() != fs::canonical(external, ec)) {
    DDLogCloud("the folder of advertising app " + appName + " is not a folder inside external: the app keeps no files",
               LogLevel::notice);
    return std::nullopt;
  }
  return folder;
}

std::optional<std::string> AppFolder::readIndex(const fs::path& folder) {
  const fs::path index = folder / kIndexFileName;
  std::error_code ec;
  if (!fs::exists(index, ec)) return std::nullopt;
  auto bytes = readFileText(index, kIndexBytes);
  if (!bytes) {
    // The reason is read from errno, so no other call may come between readFileText and this line.
    const char* reason = errno == EFBIG          ? "the index is larger than 64 MiB"
                         : notRegularFile(errno) ? "it is not a regular file"
                                                 : "it cannot be read";
    DDLogCloud(std::string("failed to read local data with error: ") + reason, LogLevel::notice);
    return std::nullopt;
  }
  return bytes;
}

void AppFolder::saveIndex(const fs::path& folder, const QByteArray& bytes) {
  if (auto failure = writeFileAtomically(folder / kIndexFileName,
                                         std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
    DDLogCloud("Failed to save playlistIndex.json with error " + failure->reason, LogLevel::notice);
}

std::optional<QByteArray> AppFolder::indexBytes(const RemotePlaylist& playlist, std::string& error) {
  try {
    return QByteArray::fromStdString(playlist.write().dump());
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

// Calls itself for each entry, so `folder` may also be a single file, which gives a map of one.
// When two files share a base name, such as "spot1.mp4" and "spot1.jpg", the one visited last
// stays, and directory order is not fixed. The index is listed too, as "playlistIndex".
std::map<std::string, fs::path> AppFolder::localFiles(const fs::path& folder) {
  std::map<std::string, fs::path> out;
  std::error_code ec;
  const auto status = fs::symlink_status(folder, ec);
  if (ec || !fs::exists(status)) return out;
  if (fs::is_regular_file(status)) {
    out[baseName(folder.filename().string())] = folder;
    return out;
  }
  if (!fs::is_directory(status)) return out;  // links and devices are never taken
  fs::directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec) return out;
  for (const auto& entry : it) {
    for (auto& [name, file] : localFiles(entry.path())) out[name] = file;
  }
  return out;
}

bool AppFolder::markLocalFiles(const std::map<std::string, fs::path>& files, const std::vector<RemoteItemPtr>& items) {
  bool anyReady = false;
  for (const auto& item : items) {
    std::optional<std::string> base;
    if (!item->download) {
      item->ready = true;
      anyReady = true;
      continue;
    }
    // A new name wins over the address and is not cut at a dot: "a/b/spot.1" looks for "spot.1",
    // which matches the file "spot.1.mp4". An address ending in "clip.v2.mp4" looks for "clip.v2".
    if (item->newFileName) {
      base = lastPathComponent(*item->newFileName);
    } else if (item->downloadURL) {
      if (auto url = parsedAppUrl(*item->downloadURL)) base = baseName(url->fileName().toStdString());
    }
    if (!base) continue;
    if (auto found = files.find(*base); found != files.end()) {
      item->ready = true;
      item->url = found->second.string();
      anyReady = true;
    } else {
      item->ready = false;
      item->url.clear();
    }
  }
  return anyReady;
}

std::string AppFolder::baseName(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

std::string AppFolder::lastPathComponent(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string AppFolder::extensionOf(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  return dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
}

// Only the parent is resolved, so the file need not exist yet, and a link at the file's own place
// is not noticed here; isRegularFile tells that.
bool AppFolder::liesDirectlyIn(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  const fs::path canonicalFolder = fs::canonical(folder, ec);
  if (ec) return false;
  const fs::path parent = fs::weakly_canonical(file.parent_path(), ec);
  if (ec) return false;
  return parent == canonicalFolder;
}

bool AppFolder::isRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

}  // namespace oblanto
