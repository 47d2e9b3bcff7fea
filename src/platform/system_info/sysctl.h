#pragma once

// Typed reads of the kernel's tunables and of the machine's fixed values. Linux has no sysctl
// call: the dotted names are the files of /proc/sys ("kernel.hostname" is
// /proc/sys/kernel/hostname), the hardware values come from uname, the processor affinity, the
// firmware's DMI table and cpufreq. Every failure is a SysctlError; nothing is logged.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/system_info/system_root.h"

namespace oblanto {

class SysctlError : public std::exception {
 public:
  enum class Kind {
    posixError,     // the read failed with this POSIX error number
    unknown,        // it failed without one
    malformedUTF8,  // a text value is not UTF-8
    invalidSize,    // the value does not fit the requested type
  };
  explicit SysctlError(Kind kind, int posixCode = 0);
  Kind kind() const { return kind_; }
  int posixCode() const { return posixCode_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  Kind kind_;
  int posixCode_;
  std::string text_;
};

class Sysctl {
 public:
  using Error = SysctlError;

  // The raw bytes of a dotted name.
  static std::string readData(std::string_view name, const SystemRoot& root = SystemRoot());
  // The text up to the first zero byte, without the kernel's closing line feed.
  static std::string readString(std::string_view name, const SystemRoot& root = SystemRoot());
  // A decimal value; invalidSize when it is no number or does not fit 64 bits signed.
  static std::int64_t readInteger(std::string_view name, const SystemRoot& root = SystemRoot());

  // kern.hostname, kern.osrelease, kern.ostype, kern.version.
  static std::string kernHostname(const SystemRoot& root = SystemRoot());
  static std::string kernOSRelease(const SystemRoot& root = SystemRoot());
  static std::string kernOSType(const SystemRoot& root = SystemRoot());
  static std::string kernVersion(const SystemRoot& root = SystemRoot());
  // hw.machine: the processor architecture ("x86_64", "aarch64").
  static std::string hwMachine();
  // hw.model: the firmware's product name, else the device tree's model (boards without DMI).
  static std::string hwModel(const SystemRoot& root = SystemRoot());
  // The firmware's board name.
  static std::string hwBoardName(const SystemRoot& root = SystemRoot());
  // hw.ncpu: the processors this process may run on (what nproc prints).
  static std::int32_t hwAvailCPU();
  // hw.cpufrequency in Hz, 64 bits: the first processor's highest cpufreq rate.
  static std::uint64_t hwCpuFrequency(const SystemRoot& root = SystemRoot());

 private:
  static std::string readFileText(std::string_view absolute, const SystemRoot& root);
};

}  // namespace oblanto
