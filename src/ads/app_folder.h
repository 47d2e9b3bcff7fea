#pragma once

// The folder of an advertising app, external/<name>/: its local index "playlistIndex.json" and the
// files of its playlist's items, found by their base names (the name without the text from its
// last dot on).

#include <QByteArray>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ads/model/remote_playlist.h"

namespace oblanto {

class AppFolder {
 public:
  static constexpr const char* kIndexFileName = "playlistIndex.json";

  // The app's folder in `external`, made when missing; none (with a log line) when it is not a
  // folder of its own right under `external`, a link elsewhere for one.
  static std::optional<std::filesystem::path> open(const std::filesystem::path& external, const std::string& appName);

  // The index's bytes; none without an index, and none with a log line when it cannot be read or
  // is larger than 64 MiB.
  static std::optional<std::string> readIndex(const std::filesystem::path& folder);
  // Written whole through the atomic writer: a crash leaves the old index or the new. A failure is
  // logged.
  static void saveIndex(const std::filesystem::path& folder, const QByteArray& bytes);
  // The playlist's index bytes; none when a text of it is no UTF-8 (a local path, whose folder may
  // be named in another encoding), and `error` says so. The caller holds what guards the items.
  static std::optional<QByteArray> indexBytes(const RemotePlaylist& playlist, std::string& error);

  // Files below the folder by base name; links are not followed and only regular files count.
  static std::map<std::string, std::filesystem::path> localFiles(const std::filesystem::path& folder);
  // Marks each item that needs no file ready, and each that needs one ready with its file of
  // `files` or not ready without a file; true when any item is ready. The caller holds what guards
  // the items.
  static bool markLocalFiles(const std::map<std::string, std::filesystem::path>& files,
                             const std::vector<RemoteItemPtr>& items);

  static std::string baseName(const std::string& fileName);
  // The last path component of a name, the only part of an item's or an answer's file name that
  // is used: "a/b/spot1" gives "spot1".
  static std::string lastPathComponent(const std::string& name);
  // The text after the last dot; empty without one.
  static std::string extensionOf(const std::string& fileName);
  // The file, with its folder's links resolved, lies directly in the folder.
  static bool liesDirectlyIn(const std::filesystem::path& file, const std::filesystem::path& folder);
  // A regular file itself, not a link to one.
  static bool isRegularFile(const std::filesystem::path& path);
};

}  // namespace oblanto
