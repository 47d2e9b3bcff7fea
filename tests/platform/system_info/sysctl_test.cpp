// Sysctl reads over a fixture /proc/sys and /sys, and the machine's own values against uname.
#include "platform/system_info/sysctl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sys/utsname.h>

#include "platform/system_info/file_system_usage.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using oblanto::testing::TempDir;
using Kind = SysctlError::Kind;

// `file` is written as an absolute path. Its leading slash must go, because joining an absolute
// path would discard root and write to the machine's real /proc or /sys.
void put(const std::filesystem::path& root, const std::string& file, const std::string& text) {
  const auto path = root / file.substr(1);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Gives nullopt when the read succeeds, and leaves *posix untouched then. Other exception types
// pass through and fail the test.
std::optional<Kind> failure(const std::function<void()>& read, int* posix = nullptr) {
  try {
    read();
  } catch (const SysctlError& e) {
    if (posix) *posix = e.posixCode();
    return e.kind();
  }
  return std::nullopt;
}

TEST(Sysctl, ReadsTextsAndNumbersAndNamesItsErrors) {
  TempDir dir;
  const SystemRoot root(dir.path());
  put(dir.path(), "/proc/sys/kernel/hostname", "lobby\n");
  // Ten bytes: five of version, the zero byte and "junk". Without the length the literal would end
  // at the zero byte.
  put(dir.path(), "/proc/sys/kernel/osrelease", std::string("6.1.0\0junk", 10));
  put(dir.path(), "/proc/sys/kernel/pid_max", "4194304\n");
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue one.
  put(dir.path(), "/proc/sys/kernel/bad", "\xc3\x28\n");
  put(dir.path(), "/proc/sys/kernel/huge", "99999999999999999999999\n");
  put(dir.path(), "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "5200000\n");  // beyond 32 bits in Hz
  put(dir.path(), "/sys/class/dmi/id/board_name", "  X570 AORUS  \n");
  put(dir.path(), "/proc/device-tree/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31));

  EXPECT_EQ(Sysctl::kernHostname(root), "lobby");
  EXPECT_EQ(Sysctl::kernOSRelease(root), "6.1.0");  // up to the first zero byte
  EXPECT_EQ(Sysctl::readInteger("kernel.pid_max", root), 4194304);
  // readData keeps the line break that the text reads drop.
  EXPECT_EQ(Sysctl::readData("kernel.hostname", root), "lobby\n");
  // The file holds kHz: 5200000 times 1000 is 5200000000, above the 32-bit maximum of 4294967295.
  EXPECT_EQ(Sysctl::hwCpuFrequency(root), 5200000000ull);
  EXPECT_EQ(Sysctl::hwBoardName(root), "X570 AORUS");
  EXPECT_EQ(Sysctl::hwModel(root), "Raspberry Pi 4 Model B Rev 1.4");  // no DMI: the device tree
  // Written only now, so that the check above sees no DMI name; once both sources exist, DMI wins
  // over the device tree.
  put(dir.path(), "/sys/class/dmi/id/product_name", "OptiPlex 7090\n");
  EXPECT_EQ(Sysctl::hwModel(root), "OptiPlex 7090");

  int posix = 0;
  EXPECT_EQ(failure([&] { Sysctl::readString("kernel.nothing", root); }, &posix), Kind::posixError);
  EXPECT_EQ(posix, ENOENT);
  EXPECT_EQ(failure([&] { Sysctl::readString("kernel.bad", root); }), Kind::malformedUTF8);
  EXPECT_EQ(failure([&] { Sysctl::readInteger("kernel.hostname", root); }), Kind::invalidSize);
  // Digits alone are not enough: this number does not fit 64 bits and gets the same kind as text
  // that is no number.
  EXPECT_EQ(failure([&] { Sysctl::readInteger("kernel.huge", root); }), Kind::invalidSize);
  EXPECT_EQ(failure([&] { Sysctl::readString("../../etc.passwd", root); }), Kind::posixError);
  EXPECT_EQ(failure([&] { Sysctl::hwCpuFrequency(SystemRoot(dir / "empty")); }), Kind::posixError);
}

TEST(Sysctl, TheMachinesOwnValues) {
  struct utsname names {};
  ASSERT_EQ(uname(&names), 0);
  EXPECT_EQ(Sysctl::hwMachine(), names.machine);
  EXPECT_EQ(Sysctl::kernOSRelease(), names.release);
  EXPECT_GE(Sysctl::hwAvailCPU(), 1);
  TempDir dir;
  const auto usage = fileSystemUsage(dir.path());
  ASSERT_TRUE(usage);
  // Free space changes while the test runs, so only the relation between the two is checked.
  EXPECT_GE(usage->totalBytes, usage->freeBytes);
  EXPECT_FALSE(fileSystemUsage(dir / "missing"));
}

}  // namespace
}  // namespace oblanto
