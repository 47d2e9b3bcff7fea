/*
 * Reads kernel and hardware values as text and turns them into typed results or a SysctlError.
 * Dotted names pass through readData(), which maps them to a path, and readFileText(), which turns
 * a failed read into an error; textOf() then cleans the bytes and checks their encoding. The
 * hardware readers use fixed paths with the same helpers, except for the architecture and the
 * processor count, which come from the running system and ignore any SystemRoot.
 */
#include "platform/system_info/sysctl.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sys/utsname.h>
#include <unistd.h>

#include "base/processor_count.h"
#include "base/text.h"

namespace oblanto {
namespace {

const char* kindText(SysctlError::Kind kind) {
  switch (kind) {
    case SysctlError::Kind::posixError: return "posixError";
    case SysctlError::Kind::unknown: return "unknown";
    case SysctlError::Kind::malformedUTF8: return "malformedUTF8";
    case SysctlError::Kind::invalidSize: return "invalidSize";
  }
  return "unknown";
}

// The cut at the zero byte comes first, so a line feed just before it is still found. One line
// feed is removed, and other white space stays.
std::string textOf(std::string bytes) {
  if (auto zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
  if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
  if (!isValidUtf8(bytes)) throw SysctlError(SysctlError::Kind::malformedUTF8);
  return bytes;
}

std::string trimmedText(std::string bytes) {
  std::string text = textOf(std::move(bytes));
  return std::string(trimmed(text));
}

}  // namespace

// The message is built here and kept in the object, so the pointer what() returns stays valid as
// long as the exception does.
SysctlError::SysctlError(Kind kind, int posixCode) : kind_(kind), posixCode_(posixCode) {
  text_ = std::string("sysctl: ") + kindText(kind);
  if (kind == Kind::posixError) text_ += " " + std::to_string(posixCode) + " (" + std::strerror(posixCode) + ")";
}

std::string Sysctl::readFileText(std::string_view absolute, const SystemRoot& root) {
  // Cleared first, so that an error number left by an earlier call is not taken for this read's. A
  // read that fails without setting one, as a file over the size limit may, becomes "unknown".
  errno = 0;
  auto bytes = root.readText(absolute);
  if (!bytes) {
    const int error = errno;
    if (error > 0) throw SysctlError(SysctlError::Kind::posixError, error);
    throw SysctlError(SysctlError::Kind::unknown);
  }
  return *bytes;
}

// Slashes and ".." are refused, so a name cannot lead out of /proc/sys; the caller sees the same
// ENOENT as for a missing file.
std::string Sysctl::readData(std::string_view name, const SystemRoot& root) {
  if (name.empty() || name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos)
    throw SysctlError(SysctlError::Kind::posixError, ENOENT);
  std::string path = "/proc/sys/" + std::string(name);
  // Starts at 10, the length of "/proc/sys/", so only the name's dots change: "kernel.hostname"
  // becomes "/proc/sys/kernel/hostname".
  for (std::size_t i = 10; i < path.size(); ++i)
    if (path[i] == '.') path[i] = '/';
  return readFileText(path, root);
}

std::string Sysctl::readString(std::string_view name, const SystemRoot& root) { return textOf(readData(name, root)); }

std::int64_t Sysctl::readInteger(std::string_view name, const SystemRoot& root) {
  const std::string text(trimmed(readString(name, root)));
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text: "42" passes, while "4096 87380" stops at the space and is
  // an invalidSize.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) throw SysctlError(SysctlError::Kind::invalidSize);
  return value;
}

std::string Sysctl::kernHostname(const SystemRoot& root) { return readString("kernel.hostname", root); }
std::string Sysctl::kernOSRelease(const SystemRoot& root) { return readString("kernel.osrelease", root); }
std::string Sysctl::kernOSType(const SystemRoot& root) { return readString("kernel.ostype", root); }
std::string Sysctl::kernVersion(const SystemRoot& root) { return readString("kernel.version", root); }

std::string Sysctl::hwMachine() {
  struct utsname names {};
  if (::uname(&names) != 0) throw SysctlError(SysctlError::Kind::posixError, errno);
  return textOf(names.machine);
}

std::string Sysctl::hwModel(const SystemRoot& root) {
  // The choice rests on whether the file exists: a product name that exists but cannot be read
  // throws and does not fall through to the device tree.
  if (root.exists("/sys/class/dmi/id/product_name")) return trimmedText(readFileText("/sys/class/dmi/id/product_name", root));
  return trimmedText(readFileText("/proc/device-tree/model", root));
}

std::string Sysctl::hwBoardName(const SystemRoot& root) {
  return trimmedText(readFileText("/sys/class/dmi/id/board_name", root));
}

std::int32_t Sysctl::hwAvailCPU() {
  // The affinity count wins; the number of online processors serves only when it is not positive.
  if (const int usable = usableProcessorCount(); usable > 0) return usable;
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (online < 1) throw SysctlError(SysctlError::Kind::posixError, errno ? errno : EINVAL);
  return std::int32_t(online);
}

std::uint64_t Sysctl::hwCpuFrequency(const SystemRoot& root) {
  const std::string text(trimmed(textOf(readFileText("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", root))));
  std::uint64_t kHz = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), kHz);
  // The limit is checked before the multiplication, which would otherwise wrap. 3600000 kHz gives
  // 3600000000 Hz, already more than a signed 32-bit value holds.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || kHz > UINT64_MAX / 1000)
    throw SysctlError(SysctlError::Kind::invalidSize);
  return kHz * 1000;
}

}  // namespace oblanto
