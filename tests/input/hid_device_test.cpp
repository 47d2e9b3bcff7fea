/*
 * Checks how a hex string becomes HID output reports, first on a fake backend and then through the
 * kernel. The fake holds a list of attached devices and records the writes, so a table can pair
 * each vendor, product and text with the outcome and the number of writes. The second test creates
 * a virtual device, sends through the hidapi backend and reads the report back on the descriptor
 * that created the device. It skips itself where /dev/uhid can't be opened.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "input/hid_backend.h"
#include "input/hid_device.h"
#include "support/fake_hid_backend.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

using testing::FakeHidBackend;

TEST(HIDDevice, OneReportToEachMatchOrTheReasonWhyNot) {
  using O = HIDDevice::Outcome;
  struct Case {
    std::int64_t vendor, product;
    std::string hex;
    O outcome;
    std::size_t writes;
  };
  // Spaces between the digits are allowed, and an empty text still sends one report to each of the
  // two matching devices. A thousand digits are refused although each is valid hex. The ids -1 and
  // 70000 lie outside the 16-bit range, which ends at 65535, and match nothing. A failing device
  // still counts one write, because the attempt is recorded.
  const std::vector<Case> cases = {
      {0x16C0, 0x05DF, "01 02 ff", O::sent, 2},  {0x16C0, 0x05DF, "", O::sent, 2},
      {0x16C0, 0x05DF, "0G1", O::invalidHex, 0}, {0x16C0, 0x05DF, std::string(1000, 'a'), O::invalidHex, 0},
      {0x1234, 0x0001, "01", O::noDevice, 0},    {-1, 0x05DF, "01", O::noDevice, 0},
      {70000, 0x05DF, "01", O::noDevice, 0},     {0x0ACE, 0x0001, "01", O::writeFailed, 1},
  };
  for (const auto& c : cases) {
    FakeHidBackend backend;
    backend.attached = {
        {"/dev/hidraw0", {0x16C0, 0x05DF}}, {"/dev/hidraw1", {0x16C0, 0x05DF}}, {"/dev/hidraw2", {0x0ACE, 0x0001}}};
    backend.broken = {"/dev/hidraw2"};
    testing::LogLines log;
    HIDDevice device(c.vendor, c.product, backend);
    EXPECT_EQ(device.sendHex(c.hex), c.outcome) << c.hex;
    EXPECT_EQ(backend.writes.size(), c.writes) << c.hex;
    if (c.outcome == O::sent && !c.hex.empty()) {
      EXPECT_EQ(backend.writes[0].second, (std::vector<std::uint8_t>{1, 2, 255}));
      // Two attached devices share these ids, and each one logs its own connection and output.
      EXPECT_EQ(log.count("HIDDevice Senting output: [1, 2, 255]"), 2);
      EXPECT_EQ(log.count("HIDDevice Device connected"), 2);
    }
  }
}

// A virtual HID device of the kernel (root and /dev/uhid): the report written through hidapi
// arrives at the device as its output report.
TEST(HIDDevice, UhidDeviceReadsTheOutputReport) {
  const int fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/uhid on this machine (needs root and the uhid module)";
  // A vendor-defined device with one 8-byte output report without report id.
  static const unsigned char descriptor[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF,
                                             0x00, 0x75, 0x08, 0x95, 0x08, 0x09, 0x01, 0x91, 0x02, 0xC0};
  // Zeroed first, so that the fields not set below, and the end of the name, are zero.
  uhid_event create{};
  create.type = UHID_CREATE2;
  std::strcpy(reinterpret_cast<char*>(create.u.create2.name), "oblanto-test-hid");
  create.u.create2.rd_size = sizeof descriptor;
  create.u.create2.bus = 0x03;  // USB
  create.u.create2.vendor = 0x1209;
  create.u.create2.product = 0x0B1A;
  std::memcpy(create.u.create2.rd_data, descriptor, sizeof descriptor);
  ASSERT_EQ(::write(fd, &create, sizeof create), static_cast<ssize_t>(sizeof create));
  auto backend = makeHidapiBackend();
  // The device node appears some time after the create event is written, so the backend is asked
  // every 50 ms for up to 20 s. Sending at once could find no device.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (backend->devices(0x1209, 0x0B1A).empty() && std::chrono::steady_clock::now() < end) usleep(50000);
  HIDDevice device(0x1209, 0x0B1A, *backend);
  EXPECT_EQ(device.sendHex("0102ff"), HIDDevice::Outcome::sent);
  bool seen = false;
  // Fifty polls of 200 ms give the report up to 10 s when nothing else arrives.
  for (int i = 0; i < 50 && !seen; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    uhid_event ev{};
    if (::read(fd, &ev, sizeof ev) <= 0) break;
    // The kernel also reports events such as start and open on this descriptor; they are passed
    // over until the output report comes.
    if (ev.type != UHID_OUTPUT) continue;
    seen = true;
    // hidraw may hand the device the report id 0 in front of the bytes.
    const std::vector<unsigned char> data(ev.u.output.data, ev.u.output.data + ev.u.output.size);
    const std::vector<unsigned char> want{1, 2, 255};
    EXPECT_NE(std::search(data.begin(), data.end(), want.begin(), want.end()), data.end());
    // The bytes may start at index 0, or at 1 behind a report id, but no later.
    EXPECT_LE(std::search(data.begin(), data.end(), want.begin(), want.end()) - data.begin(), 1);
  }
  EXPECT_TRUE(seen);
  uhid_event destroy{};
  destroy.type = UHID_DESTROY;
  [[maybe_unused]] auto n = ::write(fd, &destroy, sizeof destroy);
  ::close(fd);
}

}  // namespace
}  // namespace oblanto
