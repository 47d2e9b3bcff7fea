#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace oblanto {

// One day's play-log file, open for appending. Each row goes to the file in one write() of the
// whole row, so a process killed at any moment leaves every earlier row whole; a row that was
// cut off all the same (a kill between two pages of one write, a full disk) is cut away again
// before anything else is appended. Not thread-safe: the collector serialises access.
class PlayLogFile {
 public:
  // Opens (creating when missing) and trims a cut-off last row. nullptr with `error` set on failure.
  static std::shared_ptr<PlayLogFile> open(const std::filesystem::path& path, std::string& error);
  ~PlayLogFile();
  PlayLogFile(const PlayLogFile&) = delete;
  PlayLogFile& operator=(const PlayLogFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Bytes of whole rows in the file: everything a reader may take.
  off_t size() const { return size_; }
  // False once the file was removed or replaced under its name: the caller opens it again.
  bool isStillLinked() const;

  // Appends the bytes in one write(); on a short write the partial bytes are cut away again.
  // Returns an empty text on success, else the reason.
  std::string append(std::string_view bytes);

  // fsync; an empty text on success, else the reason. Safe beside append() on another thread.
  std::string sync() const;

 private:
  PlayLogFile(std::filesystem::path path, int fd, off_t size) : path_(std::move(path)), fd_(fd), size_(size) {}

  std::filesystem::path path_;
  int fd_;
  off_t size_;
};

// Reads up to `limit` bytes of the file (all of it when limit < 0). Returns false with `error`.
bool readFilePrefix(const std::filesystem::path& path, off_t limit, std::string& out, std::string& error);

// fsync of a folder, so that a new entry in it survives a power cut.
std::string syncFolder(const std::filesystem::path& folder);

}  // namespace oblanto
