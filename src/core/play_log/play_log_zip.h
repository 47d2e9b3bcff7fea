#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/model/clock.h"

typedef void* zipFile;

namespace oblanto {

// A zip archive written with minizip, deflate at the default level, no password. It is built in
// a hidden temporary file beside the target and renamed over it by commit(), so a reader never
// sees a half-built archive. Errors throw PlayLogError.
class PlayLogZip {
 public:
  explicit PlayLogZip(std::filesystem::path archive);
  ~PlayLogZip();  // removes the temporary file unless committed
  PlayLogZip(const PlayLogZip&) = delete;
  PlayLogZip& operator=(const PlayLogZip&) = delete;

  void add(const std::string& name, std::string_view data, TimePoint modified);
  void commit();

 private:
  std::filesystem::path archive_;
  std::filesystem::path temporary_;
  zipFile zip_ = nullptr;
};

}  // namespace oblanto
