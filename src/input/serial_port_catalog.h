#pragma once

// The serial ports the player may open. Nothing opens a serial path that is not listed here, so
// a setting or a playlist cannot make the player write to an arbitrary file or device.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace oblanto {

struct SerialPortEntry {
  std::string path;                       // the device path ("/dev/ttyUSB0")
  std::string name;                       // the port's short name ("ttyUSB0")
  std::optional<std::uint16_t> vendorId;  // the USB vendor id of the adapter behind the port
};

class SerialPortCatalog {
 public:
  virtual ~SerialPortCatalog() = default;
  // In the system's order.
  virtual std::vector<SerialPortEntry> ports() const = 0;
  // The listed port for a path, also when the path is a link to a listed device.
  std::optional<SerialPortEntry> find(const std::string& path) const;
};

// The system's ports with the vendor ids udev knows.
class SystemSerialPortCatalog final : public SerialPortCatalog {
 public:
  std::vector<SerialPortEntry> ports() const override;
};

// A fixed list (tests: pseudo-terminals standing in for USB adapters).
class ListedSerialPortCatalog final : public SerialPortCatalog {
 public:
  explicit ListedSerialPortCatalog(std::vector<SerialPortEntry> ports) : ports_(std::move(ports)) {}
  std::vector<SerialPortEntry> ports() const override { return ports_; }
  void setPorts(std::vector<SerialPortEntry> ports) { ports_ = std::move(ports); }

 private:
  std::vector<SerialPortEntry> ports_;
};

// The ports named in a file, read at every look: one a line, the path and optionally the vendor
// id in hex ("/tmp/ttyA 0403"). Only terminals are listed; any other entry is skipped with a log.
class FileSerialPortCatalog final : public SerialPortCatalog {
 public:
  explicit FileSerialPortCatalog(std::string file) : file_(std::move(file)) {}
  std::vector<SerialPortEntry> ports() const override;

 private:
  std::string file_;
};

// Whether the path names a terminal device (a serial line or a pseudo-terminal), without opening it.
bool isTerminalDevice(const std::string& path);

// The file named by OBLANTO_SERIAL_PORTS when set, else the system's ports.
std::unique_ptr<SerialPortCatalog> makeSerialPortCatalog();

}  // namespace oblanto
