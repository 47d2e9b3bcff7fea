/*
 * Implements the HID backend on hidapi: the constructor starts the library, and each call then
 * runs under one mutex. Enumeration hands out device paths, and a write opens such a path, sends
 * one report and closes it again, so no handle outlives a call. If the library did not start, no
 * device is listed and writes fail.
 */
#include <hidapi/hidapi.h>

#include <mutex>

#include "base/logging/log.h"
#include "input/hid_backend.h"

namespace oblanto {
namespace {

class HidapiBackend final : public HidBackend {
 public:
  HidapiBackend() { ready_ = hid_init() == 0; }
  ~HidapiBackend() override { hid_exit(); }

  std::vector<std::string> devices(std::uint16_t vendorId, std::uint16_t productId) override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    if (!ready_) return paths;
    hid_device_info* list = hid_enumerate(vendorId, productId);
    // The paths are copied because the list owns its strings and is freed right after.
    for (hid_device_info* d = list; d != nullptr; d = d->next)
      if (d->path != nullptr) paths.emplace_back(d->path);
    hid_free_enumeration(list);
    return paths;
  }

  bool writeOutputReport(const std::string& device, const std::vector<std::uint8_t>& report) override {
    std::lock_guard lock(mutex_);
    hid_device* handle = ready_ ? hid_open_path(device.c_str()) : nullptr;
    if (handle == nullptr) {
      LOG_ERROR("HIDDevice could not open {}", device);
      return false;
    }
    // hidapi takes the report id as the first byte.
    std::vector<unsigned char> data;
    data.reserve(report.size() + 1);
    data.push_back(0);
    data.insert(data.end(), report.begin(), report.end());
    // The count includes the id byte, so an 8-byte report must return 9; an error returns -1 and
    // also counts as failed.
    const int written = hid_write(handle, data.data(), data.size());
    hid_close(handle);
    return written == static_cast<int>(data.size());
  }

 private:
  std::mutex mutex_;
  bool ready_ = false;
};

}  // namespace

std::unique_ptr<HidBackend> makeHidapiBackend() { return std::make_unique<HidapiBackend>(); }

}  // namespace oblanto
