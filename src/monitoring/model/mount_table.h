#pragma once

// The mounted file systems of /proc/self/mountinfo that hold a disk: those mounted from a block
// device ("/dev/..."), loop devices (images, snaps) left out, each device once (its first mount).

#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

struct MountedVolume {
  std::string mountPoint;  // unescaped ("\040" is a blank)
  std::string fileSystemType;
  std::string source;       // "/dev/sda1"
  std::string deviceNumber;  // "8:1"
};

std::vector<MountedVolume> parseMountInfo(std::string_view text);

}  // namespace oblanto
