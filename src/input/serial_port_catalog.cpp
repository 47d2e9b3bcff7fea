/*
 * Lists the serial ports that may be opened and looks up a path among them. The list comes from
 * Qt's port enumeration or from a text file, chosen once by makeSerialPortCatalog(). find() asks
 * ports() anew at each call, so both sources reflect the state at that moment.
 */
#include "input/serial_port_catalog.h"

#include <QSerialPortInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/logging/log.h"

namespace oblanto {
namespace {

// A path that cannot be resolved, such as one that does not exist, is returned unchanged and so
// still compares as plain text.
std::string canonical(const std::string& path) {
  std::error_code ec;
  auto c = std::filesystem::canonical(path, ec);
  return ec ? path : c.string();
}

}  // namespace

std::optional<SerialPortEntry> SerialPortCatalog::find(const std::string& path) const {
  if (path.empty()) return std::nullopt;
  const std::string wanted = canonical(path);
  for (auto& port : ports())
    if (port.path == path || canonical(port.path) == wanted) return port;
  return std::nullopt;
}

std::vector<SerialPortEntry> SystemSerialPortCatalog::ports() const {
  std::vector<SerialPortEntry> out;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    SerialPortEntry entry{info.systemLocation().toStdString(), info.portName().toStdString(), std::nullopt};
    if (info.hasVendorIdentifier()) entry.vendorId = info.vendorIdentifier();
    out.push_back(std::move(entry));
  }
  return out;
}

bool isTerminalDevice(const std::string& path) {
  struct stat st {};
  // stat() follows links, so a link to a terminal passes as well.
  if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned maj = major(st.st_rdev);
  if (maj >= 136 && maj <= 143) return true;  // pseudo-terminal slaves
  std::error_code ec;
  // Sysfs links each character device to its subsystem: for device 188:0,
  // /sys/dev/char/188:0/subsystem resolves to a folder named "tty" if it is a terminal.
  const auto subsystem = std::filesystem::canonical(
      "/sys/dev/char/" + std::to_string(maj) + ":" + std::to_string(minor(st.st_rdev)) + "/subsystem", ec);
  return !ec && subsystem.filename() == "tty";
}

std::vector<SerialPortEntry> FileSerialPortCatalog::ports() const {
  std::vector<SerialPortEntry> out;
  std::ifstream in(file_);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string path, vendor;
    // Blank lines fail the read, which also ensures that front() has a character to look at.
    if (!(words >> path) || path.front() == '#') continue;
    if (!isTerminalDevice(path)) {
      LOG_WARNING("serial port list {}: {} is no terminal, skipped", file_, path);
      continue;
    }
    SerialPortEntry entry{path, std::filesystem::path(path).filename().string(), std::nullopt};
    if (words >> vendor) {
      char* end = nullptr;
      const unsigned long id = std::strtoul(vendor.c_str(), &end, 16);
      // The whole word must be hex and fit 16 bits: "0403" gives 1027, while "04zz" or "12345"
      // leaves the vendor id unset and the port still listed.
      if (end != nullptr && *end == '\0' && id <= 0xFFFF) entry.vendorId = static_cast<std::uint16_t>(id);
    }
    out.push_back(std::move(entry));
  }
  return out;
}

std::unique_ptr<SerialPortCatalog> makeSerialPortCatalog() {
  // A variable that is set but empty counts as not set.
  if (const char* file = std::getenv("OBLANTO_SERIAL_PORTS"); file != nullptr && *file != '\0') {
    LOG_INFO("serial ports: only those listed in {}", file);
    return std::make_unique<FileSerialPortCatalog>(file);
  }
  return std::make_unique<SystemSerialPortCatalog>();
}

}  // namespace oblanto
