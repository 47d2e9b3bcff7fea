/*
 * Stands in for HID hardware: a test fills the attached devices and the broken paths, and the code
 * under test looks devices up and writes reports, which are kept in call order.
 */
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "input/hid_backend.h"

namespace oblanto::testing {

// HID devices by path and ids, each taking or refusing what is written to it.
class FakeHidBackend final : public HidBackend {
 public:
  std::vector<std::string> devices(std::uint16_t vendor, std::uint16_t product) override {
    std::vector<std::string> out;
    for (const auto& [path, ids] : attached)
      if (ids.first == vendor && ids.second == product) out.push_back(path);
    return out;
  }
  bool writeOutputReport(const std::string& device, const std::vector<std::uint8_t>& report) override {
    writes.push_back({device, report});
    // The report is recorded before this answer, so refused writes are in the record too.
    return !broken.count(device);
  }
  std::map<std::string, std::pair<std::uint16_t, std::uint16_t>> attached;
  std::set<std::string> broken;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> writes;
};

}  // namespace oblanto::testing
