#pragma once

// Where the machine tells its identity on Linux: the firmware's serial number and UUID (DMI, or
// the device tree on boards without DMI), then the installation's machine id. The values come
// raw, as the files hold them; the caller trims and judges them.

#include <filesystem>
#include <string>
#include <vector>

namespace oblanto {

struct IdentitySource {
  std::string origin;  // the file it was read from, for the log
  std::string value;
};

class PlatformIdentity {
 public:
  virtual ~PlatformIdentity() = default;
  // Candidates for the serial number, best first; unreadable sources are left out.
  virtual std::vector<IdentitySource> serialNumbers() const = 0;
  // Candidates for the hardware UUID, best first.
  virtual std::vector<IdentitySource> uuids() const = 0;

  static const PlatformIdentity& system();
};

class LinuxPlatformIdentity final : public PlatformIdentity {
 public:
  // `root` stands for "/" (tests pass a fake root folder).
  explicit LinuxPlatformIdentity(std::filesystem::path root = "/");
  std::vector<IdentitySource> serialNumbers() const override;
  std::vector<IdentitySource> uuids() const override;

 private:
  std::vector<IdentitySource> readAll(const std::vector<const char*>& files) const;
  std::filesystem::path root_;
};

}  // namespace oblanto
