/*
 * Collects candidate serial numbers and UUIDs from fixed lists of files under a root folder, in
 * order of preference. Both go through readAll, which leaves out files it cannot open and keeps
 * each text with its path. The machine id comes last in both lists, reshaped for the UUIDs.
 * Nothing is cached: each call reads the files again.
 */
#include "platform/identity/platform_identity.h"

#include <cctype>
#include <fstream>
#include <iterator>

#include "base/text.h"

namespace oblanto {
namespace {

// These paths must stay relative: joining an absolute one to root_ would discard the root.
constexpr const char* kDmiSerial = "sys/class/dmi/id/product_serial";
constexpr const char* kDeviceTreeSerial = "sys/firmware/devicetree/base/serial-number";
constexpr const char* kDmiUuid = "sys/class/dmi/id/product_uuid";
constexpr const char* kMachineId = "etc/machine-id";

// The 32 hexadecimal digits of a machine id in the 8-4-4-4-12 form of a UUID.
std::string asUuid(std::string id) {
  // Other characters, such as the file's final newline, drop out before the count:
  // 0123456789abcdef0123456789abcdef gives 01234567-89AB-CDEF-0123-456789ABCDEF. Any count but 32
  // gives an empty string, which uuids() leaves out.
  std::string hex;
  for (char c : id) {
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += upperAscii(c);
  }
  if (hex.size() != 32) return {};
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

}  // namespace

const PlatformIdentity& PlatformIdentity::system() {
  static const LinuxPlatformIdentity identity;
  return identity;
}

LinuxPlatformIdentity::LinuxPlatformIdentity(std::filesystem::path root) : root_(std::move(root)) {}

std::vector<IdentitySource> LinuxPlatformIdentity::readAll(const std::vector<const char*>& files) const {
  std::vector<IdentitySource> found;
  for (const char* relative : files) {
    const auto path = root_ / relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;  // missing, or readable by root only
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) continue;
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);  // device-tree strings
    found.push_back({path.string(), std::move(text)});
  }
  return found;
}

std::vector<IdentitySource> LinuxPlatformIdentity::serialNumbers() const {
  return readAll({kDmiSerial, kDeviceTreeSerial, kMachineId});
}

std::vector<IdentitySource> LinuxPlatformIdentity::uuids() const {
  auto found = readAll({kDmiUuid});
  for (auto& machine : readAll({kMachineId})) {
    if (auto uuid = asUuid(machine.value); !uuid.empty()) found.push_back({machine.origin, uuid});
  }
  return found;
}

}  // namespace oblanto
